// Cost of playback's time-stretch: CPU time per second of 44.1 kHz stereo
// audio at the player's faster rates. Playback runs in real time, so anything
// far below a second keeps up (measured: about 1 ms; docs/playback.md).

#include "platform/audio/TimeStretcher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr int channels = 2;
constexpr int secondsPerRun = 10;
constexpr qsizetype blockFrames = 4096; // what the playback stream decodes at a time

// A voice-like signal: a gliding harmonic tone, syllable-rate level changes and some noise.
std::vector<float> testAudio()
{
    std::vector<float> samples;
    samples.reserve(size_t(secondsPerRun) * sampleRate * channels);
    unsigned noise = 12345;
    double phase = 0;
    for (qsizetype frame = 0; frame < qsizetype(secondsPerRun) * sampleRate; ++frame) {
        const double t = double(frame) / sampleRate;
        phase += 2 * std::numbers::pi * (140 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t)) / sampleRate;
        const double level = 0.5 + 0.4 * std::sin(2 * std::numbers::pi * 4 * t);
        double voice = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            voice += std::sin(harmonic * phase) / harmonic;
        noise = noise * 1103515245u + 12345u;
        const double value = 0.25 * level * voice + 0.02 * (double(noise >> 16 & 0x7fff) / 16384.0 - 1.0);
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(float(value));
    }
    return samples;
}

void stretch(benchmark::State &state)
{
    const double rate = double(state.range(0)) / 100;
    static const std::vector<float> audio = testAudio();
    const qsizetype frames = qsizetype(audio.size()) / channels;
    std::vector<float> output;
    for (auto _ : state) {
        quorvel::TimeStretcher stretcher(sampleRate, channels, rate);
        output.clear();
        for (qsizetype start = 0; start < frames; start += blockFrames)
            stretcher.process(audio.data() + start * channels, std::min(blockFrames, frames - start), output);
        stretcher.finish(output);
        benchmark::DoNotOptimize(output.data());
    }
    // CPU time per second of audio (shown as e.g. "1.2ms").
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        double(secondsPerRun) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// The argument is the rate in hundredths.
BENCHMARK(stretch)->Arg(125)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
