#include "platform/audio/LevelMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// Stereo frames: a square wave of `left` amplitude on channel 0, `right` on channel 1.
std::vector<qint16> squareWave(double left, double right, int frames = 2205)
{
    std::vector<qint16> samples;
    for (int i = 0; i < frames; ++i) {
        const int sign = i % 2 ? -1 : 1;
        samples.push_back(qint16(sign * std::lround(left * 32767)));
        samples.push_back(qint16(sign * std::lround(right * 32767)));
    }
    return samples;
}

} // namespace

TEST(LevelMeterTest, AveragePowerOfTheFirstChannelInDecibelsFullScale)
{
    const struct
    {
        double left;
        double right;
        float expected;
    } cases[] = {
        {1.0, 1.0, 0.0f},
        {0.5, 0.0, -6.02f},
        {0.1, 1.0, -20.0f}, // only the first channel counts
        {0.0, 1.0, -INFINITY},
    };
    for (const auto &entry : cases) {
        LevelMeter meter;
        const auto samples = squareWave(entry.left, entry.right);
        meter.add(samples.data(), qsizetype(samples.size() / 2), 2);
        meter.refresh();
        if (std::isinf(entry.expected))
            EXPECT_TRUE(std::isinf(meter.averagePower()) && meter.averagePower() < 0) << entry.left;
        else
            EXPECT_NEAR(meter.averagePower(), entry.expected, 0.01) << entry.left;
    }
}

TEST(LevelMeterTest, EachRefreshMeasuresOnlyWhatArrivedSinceTheLastOne)
{
    LevelMeter meter;
    EXPECT_TRUE(std::isinf(meter.averagePower())) << "silence before any audio";

    const auto loud = squareWave(1.0, 1.0);
    meter.add(loud.data(), qsizetype(loud.size() / 2), 2);
    meter.refresh();
    const auto quiet = squareWave(0.1, 0.1);
    meter.add(quiet.data(), qsizetype(quiet.size() / 2), 2);
    meter.refresh();
    EXPECT_NEAR(meter.averagePower(), -20.0, 0.01);

    // No audio in between: the level stays.
    meter.refresh();
    EXPECT_NEAR(meter.averagePower(), -20.0, 0.01);
}

TEST(LevelMeterTest, AReaderOnAnotherThreadNeverSeesHalfOfABlock)
{
    // Every frame has the same power, so any consistent share of the audio
    // measures -6.02 dB. A refresh that took one block's samples without its
    // frame count, or the other way round, would measure something else.
    LevelMeter meter;
    std::atomic_bool done{false};
    std::thread capture([&] {
        for (int block = 0; block < 20000; ++block) {
            const auto samples = squareWave(0.5, 0.0, 1 + block % 997);
            meter.add(samples.data(), qsizetype(samples.size() / 2), 2);
        }
        done = true;
    });
    int refreshes = 0;
    int wrong = 0;
    float wrongPower = 0;
    while (!done) {
        meter.refresh();
        ++refreshes;
        const float power = meter.averagePower();
        if (std::isfinite(power) && std::abs(power + 6.0206f) > 0.001f) {
            ++wrong;
            wrongPower = power;
        }
    }
    capture.join();
    meter.refresh();
    EXPECT_NEAR(meter.averagePower(), -6.0206, 0.001);
    EXPECT_EQ(wrong, 0) << "of " << refreshes << " refreshes, e.g. " << wrongPower << " dB";
}
