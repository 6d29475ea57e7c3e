// Encoding speed of the recorder's AAC writer: seconds of 44.1 kHz stereo
// audio encoded per second of CPU time on one core (goal: 200 or more).

#include "platform/audio/AacFileWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr int secondsPerRun = 10;
constexpr qsizetype blockFrames = 2205; // 50 ms, as the microphone delivers

// Ten seconds of a tone with some noise, so the encoder has real work.
std::vector<qint16> testAudio()
{
    std::vector<qint16> samples(size_t(secondsPerRun) * sampleRate * 2);
    unsigned noise = 12345;
    for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
        noise = noise * 1103515245u + 12345u;
        const double tone = 0.4 * std::sin(2 * std::numbers::pi * 440 * double(frame) / sampleRate);
        const double value = tone + 0.05 * (double(noise >> 16 & 0x7fff) / 16384.0 - 1.0);
        samples[frame * 2] = samples[frame * 2 + 1] = qint16(std::lround(value * 32767));
    }
    return samples;
}

void encodeAac(benchmark::State &state)
{
    const std::vector<qint16> audio = testAudio();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.m4a"));
    for (auto _ : state) {
        quorvel::AacFileWriter writer(path, sampleRate, 2, 128000);
        for (qsizetype frame = 0; frame < qsizetype(audio.size() / 2); frame += blockFrames)
            writer.write(audio.data() + frame * 2, blockFrames);
        writer.finish();
    }
    // Seconds of audio per second of CPU time.
    state.counters["realtime_factor"] =
        benchmark::Counter(double(secondsPerRun) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(encodeAac)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
