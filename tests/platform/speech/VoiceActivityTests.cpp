/*
 * Checks how audio is divided into windows of at most 30 s, both around detected speech and in
 * fixed steps. toneBursts turns spans in seconds into a signal, and the same spans then serve as
 * the truth the resulting windows are judged against. Window edges are sample indices, so spans
 * are multiplied by rate before comparing.
 */
#include "platform/speech/VoiceActivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace quorvel;

namespace {

constexpr int rate = 16000;
constexpr long long window30s = 30LL * rate;

// A tone where `spans` (seconds) say, faint noise elsewhere.
std::vector<float> toneBursts(double seconds, const std::vector<std::pair<double, double>> &spans)
{
    std::vector<float> samples(size_t(seconds * rate));
    unsigned noise = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Unsigned wraparound and a fixed seed give the same noise on every run. Bits 16 to 30
        // yield 0 to 32767, scaled to within 0.0005 of zero, far below the 0.3 tone.
        noise = noise * 1103515245u + 12345u;
        samples[i] = 0.0005f * (float((noise >> 16) & 0x7fff) / 16384.0f - 1.0f);
    }
    for (const auto &[begin, end] : spans)
        for (auto i = size_t(begin * rate); i < size_t(end * rate) && i < samples.size(); ++i)
            samples[i] += 0.3f * float(std::sin(2 * std::numbers::pi * 220 * double(i) / rate));
    return samples;
}

bool insideSpan(long long sample, const std::vector<std::pair<double, double>> &spans)
{
    // Both comparisons are strict, so a cut exactly on a burst's edge counts as outside it.
    for (const auto &[begin, end] : spans)
        if (sample > begin * rate && sample < end * rate)
            return true;
    return false;
}

} // namespace

TEST(VoiceActivity, PacksSpeechIntoWindowsCutInPauses)
{
    std::vector<std::pair<double, double>> spans;
    // Sixteen 4 s bursts with 2 s pauses. Five fit in a window (28 s) but six do not (34 s), hence
    // at least four windows.
    for (double start = 1; start < 95; start += 6)
        spans.emplace_back(start, start + 4);
    const auto samples = toneBursts(100, spans);
    const auto windows = VoiceActivity::windows(samples, rate, window30s);
    ASSERT_GE(windows.size(), 4u);
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_LE(windows[i].end - windows[i].begin, window30s);
        EXPECT_FALSE(insideSpan(windows[i].begin, spans)) << "window " << i << " starts inside speech";
        EXPECT_FALSE(insideSpan(windows[i].end, spans)) << "window " << i << " ends inside speech";
        if (i > 0) {
            EXPECT_GE(windows[i].begin, windows[i - 1].end);
        }
    }
    // Every burst lies inside some window.
    for (const auto &[begin, end] : spans) {
        bool covered = false;
        for (const auto &window : windows)
            covered = covered || (window.begin <= begin * rate && window.end >= end * rate);
        EXPECT_TRUE(covered) << "burst at " << begin << " s";
    }
}

TEST(VoiceActivity, CutsUninterruptedSpeechAtTheWindowLength)
{
    const auto samples = toneBursts(70, {{0, 70}});
    const auto windows = VoiceActivity::windows(samples, rate, window30s);
    // No pause to cut in: 70 s at 30 s or less needs three windows.
    ASSERT_EQ(windows.size(), 3u);
    for (const auto &window : windows)
        EXPECT_LE(window.end - window.begin, window30s);
    EXPECT_EQ(windows.front().begin, 0);
    EXPECT_EQ(windows.back().end, (long long)samples.size());
}

TEST(VoiceActivity, SilenceAndBackgroundNoiseHoldNoWindow)
{
    EXPECT_TRUE(VoiceActivity::windows(std::vector<float>(rate * 10, 0.0f), rate, window30s).empty());
    EXPECT_TRUE(VoiceActivity::windows(toneBursts(10, {}), rate, window30s).empty());
    EXPECT_TRUE(VoiceActivity::windows({}, rate, window30s).empty());
}

TEST(VoiceActivity, FixedWindowsCoverTheAudio)
{
    const auto windows = VoiceActivity::fixedWindows(rate * 65, window30s);
    ASSERT_EQ(windows.size(), 3u);
    // 65 s gives 0-30, 30-60 and a short last window, 60-65.
    EXPECT_EQ(windows[2].begin, 2 * window30s);
    EXPECT_EQ(windows[2].end, rate * 65);
}
