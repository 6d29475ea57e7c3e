// Speed of reading a 200-page lecture PDF (about 300 words a page) as a
// study document's text, page by page, as the import runs it off the main
// thread. Goal: under 3 s.
//
//   taskset -c 0 build/bench/document_bench

#include "RunBenchmarks.h"

#include "services/DocumentTextReader.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

constexpr int pageCount = 200;

QString lecturePage(int page)
{
    return QStringLiteral("Lecture %1. ").arg(page)
        + QStringLiteral("The cell membrane controls what enters and leaves the cell, and osmosis moves water "
                         "across it from the dilute side to the concentrated one. ")
              .repeated(12);
}

void writeLecture(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QRectF(40, 40, 515, 760), Qt::TextWordWrap, lecturePage(page + 1));
    }
}

void BM_ReadTwoHundredPagePdf(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lecture.pdf"));
    writeLecture(path);
    qsizetype characters = 0;
    for (auto _ : state)
        characters = DocumentTextReader::readPdf(path).size();
    state.counters["pages"] = pageCount;
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_ReadTwoHundredPagePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
