// The on-device transcription of a recording end to end, as a run does it:
// the model loaded, the audio cut into 600-second chunks (exported, loaded,
// transcribed on the one engine with all threads), the texts joined. Speech
// is synthetic (espeak-ng, repeated with sox to the length wanted).
//
// Goals: a 10-minute file in under 20 s (real-time factor <= 0.033) with a
// peak under 400 MB; a 2-hour file with a peak under 600 MB, in a fresh
// process and in a long session alike. peak_rss_MB is the process's peak,
// so run each length in a process of its own:
//   transcription_bench --benchmark_filter=endToEnd/630
//   transcription_bench --benchmark_filter=endToEnd/7200
// longSession runs the same file three times in one process on one loaded
// engine, as the app does, with other work on the pool's threads before
// each run, and reports each run's own peak (run<i>_peak_MB) and what stays
// resident after it (run<i>_after_MB):
//   transcription_bench --benchmark_filter=longSession/7200
// Needs the model from scripts/setup-model.sh (QUORVEL_MODELS_DIR, or the
// repository's .cache/models).

#include "SpokenLecture.h"

#include "platform/speech/SpeechEngine.h"
#include "platform/speech/SpeechMemory.h"
#include "support/RunTask.h"
#include "transcription/AudioRangeExporter.h"
#include "transcription/ChunkFolder.h"
#include "transcription/ChunkPlan.h"
#include "transcription/ChunkResults.h"
#include "transcription/EarlyStopRule.h"
#include "transcription/OnDeviceChunkRun.h"
#include "transcription/RunCancellation.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace quorvel;

namespace {

QString modelsFolder()
{
    const QString configured = qEnvironmentVariable("QUORVEL_MODELS_DIR");
    return configured.isEmpty() ? QStringLiteral(REPOSITORY_MODELS_DIR) : configured;
}

// `seconds` of speech as a 16 kHz mono WAV file in `folder`.
QString speechFile(const QTemporaryDir &folder, double seconds)
{
    const QString file = folder.filePath(QStringLiteral("speech.wav"));
    bench::writeSpokenLecture(file, seconds);
    return file;
}

double peakMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

ProgressCallback earlyStop()
{
    const EarlyStopRule rule(EarlyStopRule::defaultWindow, DecodingOptions{});
    return [rule](const TranscriptionProgress &report) { return rule.answer(report); };
}

ChunkRun::Events noEvents()
{
    return {[](int, int) {}, [](const ChunkResults &) {}};
}

void endToEnd(benchmark::State &state)
{
    const double seconds = double(state.range(0));
    const QTemporaryDir folder;
    const QString audio = speechFile(folder, seconds);
    qsizetype characters = 0;
    for (auto _ : state) {
        const std::shared_ptr<SpeechEngine> engine = SpeechEngine::load(modelsFolder(), SpeechEngine::defaultModelName);
        const QString chunks = ChunkFolder::create();
        auto transcription =
            std::make_shared<OnDeviceChunkRun>(engine, audio, ChunkPlan(seconds), chunks, AudioRangeExporter::ffmpeg(),
                                               std::make_shared<RunCancellation>(), earlyStop(), noEvents(), [] {});
        const ChunkResults results = test::runTask(transcription->run());
        ChunkFolder::remove(chunks);
        characters = results.joined().size();
        if (results.anyFailed())
            state.SkipWithError("a chunk failed");
    }
    state.counters["chunks"] = ChunkPlan(seconds).count();
    state.counters["characters"] = double(characters);
    state.counters["real_time_factor"] = benchmark::Counter(double(state.iterations()) * seconds,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = peakMegabytes();
}

// What other work of a session leaves in the pool threads' malloc arenas
// (an analysis's reply, an export's pages): many small blocks, used, freed.
void otherWorkOnThePool()
{
    for (int task = 0; task < QThreadPool::globalInstance()->maxThreadCount(); ++task) {
        QThreadPool::globalInstance()->start([] {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (int block = 0; block < 8192; ++block) {
                blocks.push_back(std::make_unique<char[]>(8192));
                blocks.back()[0] = char(block);
            }
        });
    }
    QThreadPool::globalInstance()->waitForDone();
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

void longSession(benchmark::State &state)
{
    const double seconds = double(state.range(0));
    const QTemporaryDir folder;
    const QString audio = speechFile(folder, seconds);
    const std::shared_ptr<SpeechEngine> engine = SpeechEngine::load(modelsFolder(), SpeechEngine::defaultModelName);
    for (auto _ : state) {
        for (int run = 1; run <= 3; ++run) {
            otherWorkOnThePool();
            SpeechMemory::resetPeak();
            const QString chunks = ChunkFolder::create();
            auto transcription = std::make_shared<OnDeviceChunkRun>(
                engine, audio, ChunkPlan(seconds), chunks, AudioRangeExporter::ffmpeg(),
                std::make_shared<RunCancellation>(), earlyStop(), noEvents(), [] {});
            const ChunkResults results = test::runTask(transcription->run());
            ChunkFolder::remove(chunks);
            if (results.anyFailed())
                state.SkipWithError("a chunk failed");
            const std::string name = "run" + std::to_string(run);
            state.counters[name + "_peak_MB"] = megabytes(SpeechMemory::peakResidentBytes());
            state.counters[name + "_after_MB"] = megabytes(SpeechMemory::residentBytes());
        }
    }
}

} // namespace

BENCHMARK(longSession)->Arg(1830)->Arg(7200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 630 s: a 10-minute lecture that takes the chunked path (two chunks).
BENCHMARK(endToEnd)->Arg(630)->Arg(7200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
