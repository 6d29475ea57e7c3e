// Speed and memory of the on-device speech engine on 60 s of synthetic
// speech (espeak-ng) in three voice windows: the real-time factor
// (processing time / audio time) with 1, 2 and all threads, beam search on,
// how many cores were busy (CPU time / wall time), and the process's peak
// memory; and the peak memory of transcribing one hour from a file.
//
// Needs the model from scripts/setup-model.sh (QUORVEL_MODELS_DIR, or the
// repository's .cache/models).

#include "RunBenchmarks.h"
#include "platform/speech/SpeechEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <QFile>
#include <QtEndian>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace quorvel;

namespace {

constexpr double audioSeconds = 60.0;

const char *const paragraph[] = {
    "Good morning everyone, and thank you for joining the quarterly planning meeting.",
    "First we will review the results of the last three months, then we will agree on the goals for the next quarter.",
    "Sales grew steadily in the spring, mostly because the new product line was well received by our customers.",
    "However, the support team reported longer waiting times, and we need to hire two more people before summer.",
    "The marketing budget will stay the same, but we will move part of it from print to online campaigns.",
    "Please send your comments on the draft plan to me by Friday, so that we can publish the final version next week.",
};

QString modelsFolder()
{
    const QString configured = qEnvironmentVariable("QUORVEL_MODELS_DIR");
    return configured.isEmpty() ? QStringLiteral(REPOSITORY_MODELS_DIR) : configured;
}

// Sixty seconds of speech with short pauses between sentences.
std::vector<float> speech()
{
    QTemporaryDir folder;
    QString markup = QStringLiteral("<speak>");
    for (const char *sentence : paragraph)
        markup += QLatin1String(sentence) + QStringLiteral("<break time=\"700ms\"/>");
    markup += QStringLiteral("</speak>");
    const QString wav = folder.filePath(QStringLiteral("speech.wav"));
    QProcess espeak;
    espeak.start(
        QStringLiteral("espeak-ng"),
        {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("155"), QStringLiteral("-w"), wav, markup});
    if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0)
        qFatal("espeak-ng failed");
    const std::vector<float> once = SpeechEngine::loadAudioSamples(wav);
    const auto wanted = size_t(audioSeconds * SpeechEngine::sampleRate);
    std::vector<float> samples;
    while (samples.size() < wanted)
        samples.insert(samples.end(), once.begin(), once.end());
    samples.resize(wanted);
    return samples;
}

double peakMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double cpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// `samples` repeated `times` times as a 16 kHz mono 16-bit WAV file.
void writeRepeatedWav(const QString &path, const std::vector<float> &samples, int times)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const auto dataBytes = quint32(samples.size() * 2 * size_t(times));
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const auto le16 = [](quint16 value) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    file.write("RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
               + le32(SpeechEngine::sampleRate) + le32(SpeechEngine::sampleRate * 2) + le16(2) + le16(16) + "data"
               + le32(dataBytes));
    QByteArray pcm(qsizetype(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f), pcm.data() + 2 * i);
    for (int i = 0; i < times; ++i)
        file.write(pcm);
}

void realTimeFactor(benchmark::State &state)
{
    static const std::vector<float> samples = speech();
    static const auto engine = SpeechEngine::load(modelsFolder(), SpeechEngine::defaultModelName);
    const int threads = state.range(0) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
    engine->setThreadCount(threads);
    size_t words = 0;
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state)
        words = size_t(SpeechEngine::merge(engine->transcribe(samples)).text.split(QLatin1Char(' ')).size());
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    state.counters["threads"] = threads;
    state.counters["cores_busy"] = (cpuSeconds() - cpuBefore) / wall.count();
    state.counters["real_time_factor"] = benchmark::Counter(double(state.iterations()) * audioSeconds,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["words"] = double(words);
    state.counters["peak_rss_MB"] = peakMegabytes();
}

// One hour (the 60 s repeated) transcribed from a file with all cores: the
// audio is read window by window, so the peak stays that of a short file.
// Run it in its own process (--benchmark_filter=hourFromFile): the peak is
// the process's.
void hourFromFile(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hour.wav"));
    writeRepeatedWav(path, speech(), 60);
    const auto engine = SpeechEngine::load(modelsFolder(), SpeechEngine::defaultModelName);
    size_t windows = 0;
    for (auto _ : state)
        windows = engine->transcribeFile(path).size();
    state.counters["windows"] = double(windows);
    state.counters["real_time_factor"] = benchmark::Counter(double(state.iterations()) * 3600.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = peakMegabytes();
}

} // namespace

// 0 stands for all cores. It runs first: peak_rss_MB is the peak of the
// process so far, and the allocator keeps some memory of earlier runs.
BENCHMARK(realTimeFactor)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(hourFromFile)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return quorvel::bench::runBenchmarks(argc, argv);
}
