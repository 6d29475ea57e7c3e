// Speed of exporting a 3-hour recording: a transcript of about 30,000 words
// with a summary and 10 analyses, to PDF (laid out on every page and
// written) and to Markdown, on one thread as the export sheet runs it.
// Goals: PDF under 3 s, Markdown under 0.2 s.
//
//   taskset -c 0 build/bench/export_bench

#include "RunBenchmarks.h"

#include "services/ExportService.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace quorvel;

namespace {

// 30,000 words in lines of 12 words, each with its time marker.
QString threeHourTranscript()
{
    QStringList lines;
    for (int line = 0; line < 2500; ++line) {
        const int seconds = line * 3 * 3600 / 2500;
        lines.append(QStringLiteral("[%1:%2:%3] Speaker %4: we went through the budget and agreed on the next steps "
                                    "today.")
                         .arg(seconds / 3600)
                         .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                         .arg(seconds % 60, 2, 10, QChar(u'0'))
                         .arg(line % 4 + 1));
    }
    return lines.join(u'\n');
}

ExportData threeHourRecording()
{
    ExportData data;
    data.title = QStringLiteral("Quarterly planning");
    data.date = QDateTime::currentDateTime();
    data.duration = 3 * 3600;
    data.transcription = threeHourTranscript();
    data.summary = QStringLiteral("The team agreed on the **budget** and the next steps for the quarter.");
    const QString analysis = QStringLiteral("## Decisions\n\n- Hire two engineers\n- Move the launch to May\n\n"
                                            "| Owner | Task |\n|---|---|\n| Ada | Budget |\n| Ben | Launch |\n\n"
                                            "Further notes follow in **bold** and *italic*.\n")
                                 .repeated(8);
    for (int index = 0; index < 10; ++index)
        data.analyses.append({allAnalysisTypes().at(2 + index), analysis});
    return data;
}

void BM_ExportThreeHoursToPdf(benchmark::State &state)
{
    const ExportData data = threeHourRecording();
    QTemporaryDir folder;
    const ExportService service(folder.path());
    int pages = 0;
    for (auto _ : state) {
        const std::unique_ptr<QTextDocument> document = service.makeExportAttributedString(data, {});
        benchmark::DoNotOptimize(service.exportPDF(*document, data.title));
        pages = document->pageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ExportThreeHoursToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportThreeHoursToMarkdown(benchmark::State &state)
{
    const ExportData data = threeHourRecording();
    QTemporaryDir folder;
    const ExportService service(folder.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(service.exportMarkdown(data, {}));
}
BENCHMARK(BM_ExportThreeHoursToMarkdown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
