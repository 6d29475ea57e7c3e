/*
 * Feeds synthetic sine tones through TimeStretcher and measures the length, pitch, level and
 * timing of what comes out. tones() makes the interleaved input, stretch() pushes it through a
 * fresh stretcher block by block, and frameCount() and the tone analysis helpers judge the result.
 * The expected figures follow from one rule: output time is input time divided by the rate, while
 * frequencies stay as they were.
 */
#include "platform/audio/TimeStretcher.h"
#include "platform/system/AppError.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace quorvel;

namespace {

constexpr int sampleRate = 16000;

// Interleaved frames of `channels` channels; channel c carries frequency(c, t).
std::vector<float> tones(int channels, double seconds, const std::function<double(int, double)> &frequency)
{
    const auto frames = qsizetype(seconds * sampleRate);
    std::vector<float> samples;
    samples.reserve(size_t(frames * channels));
    std::vector<double> phase(size_t(channels), 0.0);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            // Summing the phase step by step keeps the wave continuous when the frequency changes;
            // computing the sine from the time and a new frequency would jump and add a click of
            // its own.
            phase[size_t(channel)] +=
                2 * std::numbers::pi * frequency(channel, double(frame) / sampleRate) / sampleRate;
            samples.push_back(float(0.5 * std::sin(phase[size_t(channel)])));
        }
    }
    return samples;
}

std::vector<float> stretch(const std::vector<float> &input, int channels, double rate, qsizetype blockFrames)
{
    TimeStretcher stretcher(sampleRate, channels, rate);
    std::vector<float> output;
    const auto frames = qsizetype(input.size()) / channels;
    for (qsizetype start = 0; start < frames; start += blockFrames) {
        // The last block takes what is left: 8000 frames in blocks of 999 end with one of 8.
        const qsizetype count = std::min(blockFrames, frames - start);
        stretcher.process(input.data() + start * channels, count, output);
    }
    stretcher.finish(output);
    return output;
}

qsizetype frameCount(const std::vector<float> &samples, int channels)
{
    return qsizetype(samples.size()) / channels;
}

} // namespace

class TimeStretcherRateTest : public ::testing::TestWithParam<double>
{
};

TEST_P(TimeStretcherRateTest, KeepsPitchAndLevelWhileTheLengthScalesByTheRate)
{
    const double rate = GetParam();
    const std::vector<float> input = tones(2, 3.0, [](int channel, double) { return channel == 0 ? 440.0 : 660.0; });

    const std::vector<float> output = stretch(input, 2, rate, 1000);

    // 48000 input frames give 64000 at rate 0.75 and 24000 at rate 2.
    EXPECT_EQ(frameCount(output, 2), std::llround(3.0 * sampleRate / rate));
    // One second from the middle, clear of both ends: at rate 2, frames 4000 to 20000 of 24000.
    const qsizetype middle = frameCount(output, 2) / 2;
    const auto left = test::channelSlice(output, 2, 0, middle - sampleRate / 2, sampleRate);
    const auto right = test::channelSlice(output, 2, 1, middle - sampleRate / 2, sampleRate);
    EXPECT_NEAR(test::dominantFrequency(left, sampleRate), 440.0, 1.0);
    EXPECT_NEAR(test::dominantFrequency(right, sampleRate), 660.0, 1.0);

    // No dips or swells where frames overlap: every 10 ms keeps the tone's level.
    const double expectedLevel = 0.5 / std::sqrt(2.0);
    // The first and last 1600 frames (100 ms) are left out of the level check.
    for (qsizetype start = sampleRate / 10; start + 160 < frameCount(output, 2) - sampleRate / 10; start += 160) {
        const double level = test::rootMeanSquare(test::channelSlice(output, 2, 0, start, 160));
        ASSERT_NEAR(level / expectedLevel, 1.0, 0.1) << "at output frame " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TimeStretcherRateTest, ::testing::Values(0.75, 1.25, 1.5, 2.0));

TEST(TimeStretcherTest, OutputTimeMapsToInputTimeTimesTheRate)
{
    // The tone steps from 440 Hz to 880 Hz at 1.2 s of input.
    const std::vector<float> input = tones(1, 2.4, [](int, double t) { return t < 1.2 ? 440.0 : 880.0; });

    for (double rate : {0.75, 2.0}) {
        const std::vector<float> output = stretch(input, 1, rate, 4096);
        // At rate 2 the step falls at frame 9600, so the windows cover 6400 to 8000 and 11200 to
        // 12800, both at least 1600 frames away from it.
        const auto switchFrame = qsizetype(1.2 / rate * sampleRate);
        const qsizetype window = sampleRate / 10;
        EXPECT_NEAR(
            test::dominantFrequency(test::channelSlice(output, 1, 0, switchFrame - 2 * window, window), sampleRate),
            440.0, 10.0)
            << "rate " << rate;
        EXPECT_NEAR(test::dominantFrequency(test::channelSlice(output, 1, 0, switchFrame + window, window), sampleRate),
                    880.0, 10.0)
            << "rate " << rate;
    }
}

TEST(TimeStretcherTest, OutputDoesNotDependOnHowTheInputIsSplit)
{
    const std::vector<float> input =
        tones(2, 1.5, [](int channel, double t) { return 300.0 + 200 * t + channel * 50; });

    // The input has 24000 frames, so 100000 hands it over in one call, against 3429 calls of at
    // most 7 frames.
    EXPECT_EQ(stretch(input, 2, 1.5, 7), stretch(input, 2, 1.5, 100000));
    EXPECT_EQ(stretch(input, 2, 0.75, 333), stretch(input, 2, 0.75, 4096));
}

TEST(TimeStretcherTest, NormalRatePassesTheInputThroughUnchanged)
{
    const std::vector<float> input = tones(2, 0.5, [](int, double) { return 440.0; });

    EXPECT_EQ(stretch(input, 2, 1.0, 999), input);
}

TEST(TimeStretcherTest, InputShorterThanOneFrameStillGivesTheScaledLength)
{
    const std::vector<float> input = tones(1, 0.01, [](int, double) { return 440.0; });

    // 160 input frames: 160 / 2 = 80, and 160 / 0.75 = 213.3, rounded to 213.
    EXPECT_EQ(frameCount(stretch(input, 1, 2.0, 50), 1), 80);
    EXPECT_EQ(frameCount(stretch(input, 1, 0.75, 50), 1), 213);
}

TEST(TimeStretcherTest, RejectsRatesThatCannotPlay)
{
    // NaN has its own case because tests such as rate < low and rate > high are both false for it.
    for (double rate : {0.0, -1.0, std::nan(""), 0.25, 101.0})
        EXPECT_THROW(TimeStretcher(sampleRate, 1, rate), AppError) << rate;
}
