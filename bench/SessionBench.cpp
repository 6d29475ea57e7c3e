// The memory of a long session of the app's own objects in one process: the
// services the app builds (AppServices) and the session's recording work,
// signed in on this computer's store, with every hosted service answered by
// the tests' fake provider server on 127.0.0.1. In order:
//   cloud       three cloud runs of a 1-hour recording (six 600-second chunks
//               exported with FFmpeg and uploaded at once), each followed by
//               its summary, title and action items;
//   analysis    an analysis of the last transcript;
//   export      the transcripts with their summaries and analyses written to
//               PDF and Markdown off the main thread, as the export sheet does;
//   ondevice1,  two on-device runs of a <seconds>-long recording through the
//   ondevice2   same recording work (the speech model loads in the first).
// Each step reports its own peak (<step>_peak_MB, from VmHWM reset through
// /proc/self/clear_refs), what stays resident after it (<step>_after_MB) and,
// of that, malloc's live blocks and the free ones its arenas keep
// (<step>_heap_used_MB, <step>_heap_free_MB); before_MB is the session before
// the first step. Goal: a 2-hour file under
// a 600 MB peak after the other work as in a fresh process.
//   session_bench --benchmark_filter=appSession/7200
// Speech is synthetic (espeak-ng, repeated with sox, encoded as the app
// records: AAC, 44.1 kHz stereo, by ffmpeg) in a temporary folder. Needs the
// model from scripts/setup-model.sh (QUORVEL_MODELS_DIR, or the repository's
// .cache/models).

#include "RunBenchmarks.h"
#include "SpokenLecture.h"

#include "app/shell/AppServices.h"
#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderServer.h"
#include "fakes/FakeProviderSettings.h"
#include "fakes/FakeReply.h"
#include "models/ExportData.h"
#include "models/Recording.h"
#include "models/RecordingSource.h"
#include "models/TranscriptionSettings.h"
#include "platform/speech/SpeechMemory.h"
#include "platform/system/Environment.h"
#include "platform/system/OffThread.h"
#include "platform/system/SystemClock.h"
#include "services/ExportService.h"
#include "services/RecordingFiles.h"
#include "services/StoreAccessRules.h"
#include "support/RunTask.h"
#include "transcription/ModelSettings.h"
#include "workflows/RecordingWork.h"
#include "workflows/RecordingWorkRegistry.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

using namespace quorvel;

namespace {

constexpr double cloudSeconds = 3600;
constexpr int cloudRuns = 3;

// `seconds` of speech at `path`, an .m4a file as the recorder writes it.
void writeSpeech(const QString &path, double seconds)
{
    const QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("speech.wav"));
    bench::writeSpokenLecture(wav, seconds);
    if (!bench::runTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), wav,
                         QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                         QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                         path}))
        qFatal("ffmpeg failed");
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        test::processEventsUntil(done, 1000);
}

// About what a service gives for ten minutes of speech: 1,500 words.
QString chunkTranscript(int chunk)
{
    return QStringLiteral("Chunk %1 of the meeting: we went through the budget and agreed on the next steps. ")
        .arg(chunk)
        .repeated(100);
}

// The replies of one cloud run: the chunks' transcripts in the order the
// uploads arrive; then whatever follows (summary, title, action items, the
// analysis) streams the fallback's Markdown.
void scriptCloudRun(test::FakeProviderServer &server)
{
    for (int chunk = 0; chunk < int(cloudSeconds / 600); ++chunk)
        server.enqueue(test::FakeReply::json(200, QJsonObject{{QStringLiteral("text"), chunkTranscript(chunk)}}));
}

test::FakeReply streamedMarkdown()
{
    test::FakeReply reply = test::FakeReply::stream();
    const QString piece = QStringLiteral("- **Decision**: hire two engineers and move the launch to May.\n");
    for (int index = 0; index < 300; ++index)
        reply.sendEvent(test::chatDelta(piece));
    reply.sendEvent("[DONE]");
    return reply;
}

// The folders of the session, on the system clock: every wait is a real one.
void installEnvironment(const QString &folder)
{
    QDir().mkpath(folder + QStringLiteral("/data/Documents"));
    Environment::install(std::make_shared<Environment>(
        AppInfo(AppInfo::Edition::Meeting),
        Paths(folder + QStringLiteral("/data"), folder + QStringLiteral("/data/Documents")),
        std::make_shared<SystemClock>(), std::make_shared<Preferences>(folder + QStringLiteral("/preferences.ini"))));
}

class Session
{
public:
    Session()
    {
        test::FakeProviderSettings::writeConfigFile(server);
        server.setFallbackReply(streamedMarkdown());
        services = std::make_unique<AppServices>();
        installAccessRules(services->store());
        test::runTask(services->auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                     QStringLiteral("Ada"), QString()));
        waitUntil([this] { return services->sessions().session() != nullptr; });
    }

    // The work the recording window would hold for a recording of `seconds`
    // in the file `fileName` of the recordings folder.
    RecordingWork &work(const QString &fileName, double seconds)
    {
        Recording recording;
        recording.id = QFileInfo(fileName).completeBaseName();
        recording.fileName = fileName;
        recording.createdAt = QDateTime::currentDateTimeUtc();
        recording.duration = seconds;
        return services->workflows().registry().hold(RecordingSource::local(recording), &window);
    }

    // Transcribes as "Transcribe" does, up to the end of what follows the
    // stored transcript; the window then lets the work go.
    QString transcribe(RecordingWork &work)
    {
        work.transcribe();
        waitUntil([&] { return !work.busy(); });
        const QString transcript = work.transcriptionText().value_or(QString());
        if (transcript.isEmpty())
            qFatal("the run gave no transcript: %s", qPrintable(work.currentTranscriptionStep()));
        letGo(work);
        return transcript;
    }

    // The window shows another recording: the idle work is deleted.
    void letGo(RecordingWork &work)
    {
        const QPointer<RecordingWork> held(&work);
        services->workflows().registry().release(&work, &window);
        waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !held;
        });
    }

    test::FakeProviderServer server;
    std::unique_ptr<AppServices> services;
    QObject window;
};

// Each step's peak and what stays resident after it; of that, what malloc
// holds as live blocks (heap_used_MB: in use, mmapped blocks included) and
// what it keeps free in its arenas without giving it back (heap_free_MB),
// read without changing either.
void measure(benchmark::State &state, const std::string &step, const std::function<void()> &work)
{
    SpeechMemory::resetPeak();
    work();
    state.counters[step + "_peak_MB"] = megabytes(SpeechMemory::peakResidentBytes());
    state.counters[step + "_after_MB"] = megabytes(SpeechMemory::residentBytes());
    const struct mallinfo2 heap = mallinfo2();
    state.counters[step + "_heap_used_MB"] = megabytes(qint64(heap.uordblks + heap.hblkhd));
    state.counters[step + "_heap_free_MB"] = megabytes(qint64(heap.fordblks));
    // A long session's figures as each step ends, before the report.
    std::fprintf(stderr, "%s: peak %.0f MB, after %.0f MB (heap used %.0f MB, free %.0f MB)\n", step.c_str(),
                 state.counters[step + "_peak_MB"].value, state.counters[step + "_after_MB"].value,
                 state.counters[step + "_heap_used_MB"].value, state.counters[step + "_heap_free_MB"].value);
}

// A transcript with its summary and one analysis of 300 lines of Markdown.
ExportData exportOf(const QString &title, const QString &transcript)
{
    ExportData data;
    data.title = title;
    data.date = QDateTime::currentDateTime();
    data.duration = cloudSeconds;
    data.transcription = transcript;
    const QString analysis = QStringLiteral("- **Decision**: hire two engineers and move the launch to May.\n");
    data.summary = analysis;
    data.analyses.append({AnalysisType::keyInsights, analysis.repeated(300)});
    return data;
}

void appSession(benchmark::State &state)
{
    const double onDeviceSeconds = double(state.range(0));
    const QTemporaryDir folder;
    installEnvironment(folder.path());
    QDir().mkpath(RecordingFiles::folder());
    const QString cloudFile = QStringLiteral("cloud-hour.m4a");
    const QString longFile = QStringLiteral("long-lecture.m4a");
    writeSpeech(RecordingFiles::pathOf(cloudFile), cloudSeconds);
    if (onDeviceSeconds > 0)
        writeSpeech(RecordingFiles::pathOf(longFile), onDeviceSeconds);

    for (auto _ : state) {
        Session session;
        AppServices &services = *session.services;
        state.counters["before_MB"] = megabytes(SpeechMemory::residentBytes());

        QStringList transcripts;
        measure(state, "cloud", [&] {
            services.modelSettings().setDefaultLocalModel(false);
            services.transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
            for (int index = 0; index < cloudRuns; ++index) {
                scriptCloudRun(session.server);
                transcripts.append(session.transcribe(session.work(cloudFile, cloudSeconds)));
            }
        });

        measure(state, "analysis", [&] {
            RecordingWork &work = session.work(cloudFile, cloudSeconds);
            test::runTask(work.generateAnalysis(AnalysisType::keyInsights, transcripts.last(), {}));
            waitUntil([&] { return !work.busy(); });
            session.letGo(work);
        });

        measure(state, "export", [&] {
            const QTemporaryDir exports;
            for (int index = 0; index < transcripts.size(); ++index) {
                const ExportData data = exportOf(QStringLiteral("Meeting %1").arg(index), transcripts.at(index));
                const QString path = exports.path();
                test::runTask(runOffThread([path, data] {
                    const ExportService service(path);
                    const std::unique_ptr<QTextDocument> document = service.makeExportAttributedString(data, {});
                    const bool written = service.exportPDF(*document, data.title) && service.exportMarkdown(data, {});
                    if (!written)
                        qFatal("the export failed: %s", qPrintable(service.failure()));
                }));
            }
        });

        services.modelSettings().setDefaultLocalModel(true);
        for (int index = 1; index <= 2 && onDeviceSeconds > 0; ++index) {
            measure(state, "ondevice" + std::to_string(index),
                    [&] { session.transcribe(session.work(longFile, onDeviceSeconds)); });
        }
    }
}

} // namespace

// 0: the cloud runs, the analysis and the exports alone.
BENCHMARK(appSession)->Arg(0)->Arg(1830)->Arg(7200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    // A private home: the session's store, caches and keys stay in it.
    const QTemporaryDir home;
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(variable));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    if (qEnvironmentVariableIsEmpty("QUORVEL_MODELS_DIR"))
        qputenv("QUORVEL_MODELS_DIR", REPOSITORY_MODELS_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Velmont"));
    QGuiApplication::setApplicationName(QStringLiteral("Quorvel"));
    return bench::runBenchmarks(argc, argv);
}
