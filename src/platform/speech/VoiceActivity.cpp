/*
 * Finds the stretches of speech in a recording and packs them into windows of limited length.
 * Levels reduces the samples to one decibel value per 20 ms frame, speechFrames turns those values
 * into a speech flag per frame, and windows walks the flags and converts frame indexes back to
 * sample indexes. Only the levels are kept, so a recording can be fed in pieces and its samples
 * dropped before windows is called. fixedWindows ignores loudness and cuts by length alone.
 */
#include "VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

constexpr double frameSeconds = 0.02;
constexpr double absoluteFloorDb = -50.0; // quieter than this is never speech
constexpr double marginOverBackgroundDb = 12.0;
constexpr double marginUnderLoudestDb = 20.0; // audio without pauses is all speech
constexpr double bridgedGapSeconds = 0.3;
constexpr double paddingSeconds = 0.2;
constexpr double cutSearchSeconds = 8.0; // where to look for a cut before the limit

double decibels(double energy, long long samples)
{
    // Mean power rather than total, so frames of different lengths compare; the small constant
    // keeps digital silence at -120 dB instead of minus infinity.
    return 10.0 * std::log10(energy / double(samples) + 1e-12);
}

// The background level: the 10th percentile of frame levels.
double backgroundLevel(std::vector<double> levels)
{
    // With 50 levels this is index 5, the sixth quietest. The vector is taken by value because
    // nth_element reorders it.
    const auto nth = levels.begin() + std::ptrdiff_t(levels.size() / 10);
    std::nth_element(levels.begin(), nth, levels.end());
    return *nth;
}

std::vector<bool> speechFrames(const std::vector<double> &levels, double frameSecondsUsed)
{
    const double loudest = *std::max_element(levels.begin(), levels.end());
    // With a background of -60 dB and a loudest frame of -20 dB, the threshold is min(-48, -40) =
    // -48 dB. Steady audio between -30 and -25 dB gets min(-18, -45) = -45 dB, so all of it
    // passes.
    const double threshold = std::max(
        absoluteFloorDb, std::min(backgroundLevel(levels) + marginOverBackgroundDb, loudest - marginUnderLoudestDb));
    std::vector<bool> speech(levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        speech[i] = levels[i] > threshold;
    // Bridge short pauses, then widen every speech run by the padding.
    const auto bridge = size_t(bridgedGapSeconds / frameSecondsUsed);
    size_t lastSpeech = size_t(-1);
    for (size_t i = 0; i < speech.size(); ++i) {
        if (!speech[i])
            continue;
        // The distance counts from speech frame to speech frame, so at most bridge - 1 silent
        // frames lie between them.
        if (lastSpeech != size_t(-1) && i - lastSpeech <= bridge)
            std::fill(speech.begin() + std::ptrdiff_t(lastSpeech), speech.begin() + std::ptrdiff_t(i), true);
        lastSpeech = i;
    }
    const auto pad = std::ptrdiff_t(paddingSeconds / frameSecondsUsed);
    // Padding goes to a second vector; written in place, a padded frame would be padded again in
    // turn.
    std::vector<bool> padded(speech.size());
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(speech.size()); ++i)
        if (speech[size_t(i)])
            for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - pad);
                 j <= std::min<std::ptrdiff_t>(std::ptrdiff_t(speech.size()) - 1, i + pad); ++j)
                padded[size_t(j)] = true;
    return padded;
}

} // namespace

VoiceActivity::Levels::Levels(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_frame(std::max<long long>(1, std::llround(frameSeconds * sampleRate)))
{
}

void VoiceActivity::Levels::add(std::span<const float> samples)
{
    for (float sample : samples) {
        m_energy += double(sample) * sample;
        // The energy and the sample count carry over between calls, so the frame borders do not
        // depend on how the audio was split.
        if (++m_samples % m_frame == 0) {
            m_levels.push_back(decibels(m_energy, m_frame));
            m_energy = 0;
        }
    }
}

std::vector<double> VoiceActivity::Levels::frameLevels() const
{
    std::vector<double> levels = m_levels;
    // The unfinished frame is averaged over its own samples and added to a copy, so add() can go
    // on filling it afterwards.
    if (const long long partial = m_samples % m_frame; partial > 0)
        levels.push_back(decibels(m_energy, partial));
    return levels;
}

std::vector<VoiceActivity::Window> VoiceActivity::windows(std::span<const float> samples, int sampleRate,
                                                          long long maxWindowSamples)
{
    Levels levels(sampleRate);
    levels.add(samples);
    return windows(levels, maxWindowSamples);
}

std::vector<VoiceActivity::Window> VoiceActivity::windows(const Levels &frames, long long maxWindowSamples)
{
    const int sampleRate = frames.sampleRate();
    const long long frame = frames.frameSamples();
    const std::vector<double> levels = frames.frameLevels();
    if (levels.empty())
        return {};
    const std::vector<bool> speech = speechFrames(levels, double(frame) / sampleRate);
    const long long maxFrames = std::max<long long>(1, maxWindowSamples / frame);
    const long long searchFrames = std::llround(cutSearchSeconds * sampleRate / double(frame));
    const long long count = (long long)speech.size();
    // The last frame may be partial: 1000 samples in frames of 320 make 4 frames, whose end of
    // 1280 is brought back to 1000.
    const auto toSamples = [&](long long f) { return std::min<long long>(f * frame, frames.sampleCount()); };

    std::vector<Window> result;
    long long f = 0;
    while (f < count) {
        while (f < count && !speech[size_t(f)])
            ++f;
        if (f == count)
            break;
        const long long begin = f;
        const long long limit = std::min(count, begin + maxFrames);
        // Take whole speech runs while they fit; remember the last pause that does.
        long long end = begin;
        long long g = begin;
        while (g < limit) {
            while (g < limit && speech[size_t(g)])
                ++g;
            // A run that reaches the limit before the audio ends may go on, so `end` stays at the
            // run before it and the next window takes this one whole.
            if (g < limit || g == count)
                end = g; // the run ended inside the window
            while (g < limit && !speech[size_t(g)])
                ++g;
        }
        if (end == begin) {
            // One run longer than a window: cut at its quietest frame near the limit.
            const long long from = std::max(begin + 1, limit - searchFrames);
            end = limit;
            // `end - 1` is the quietest frame so far, starting with the last one before the limit.
            // It stays in this window: if frame 1320 is quietest, `end` becomes 1321 and the next
            // window starts there.
            for (long long h = from; h < limit; ++h)
                if (levels[size_t(h)] < levels[size_t(end - 1)])
                    end = h + 1;
        }
        result.push_back({toSamples(begin), toSamples(end)});
        f = end;
    }
    return result;
}

std::vector<VoiceActivity::Window> VoiceActivity::fixedWindows(long long sampleCount, long long maxWindowSamples)
{
    std::vector<Window> result;
    // `maxWindowSamples` must be positive for the loop to advance. The last window takes what is
    // left.
    for (long long begin = 0; begin < sampleCount; begin += maxWindowSamples)
        result.push_back({begin, std::min(sampleCount, begin + maxWindowSamples)});
    return result;
}

} // namespace quorvel
