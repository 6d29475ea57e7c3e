#pragma once

#include <span>
#include <vector>

namespace quorvel {

// Cuts audio into windows the model can take (at most 30 s) along the
// pauses, using frame energy: a frame is speech when it is louder than both
// an absolute floor and a margin above the recording's own background
// level. Short gaps inside speech are bridged and speech is padded a little
// so that word edges are kept. Consecutive speech is packed into one window
// while it fits; speech longer than a window is cut at its quietest frame
// near the limit. Audio without speech gives no window at all.
class VoiceActivity
{
public:
    struct Window
    {
        long long begin = 0; // sample index
        long long end = 0;   // one past the last sample
    };

    // The loudness of consecutive short frames of audio that arrives piece
    // by piece: all windows() needs to know of a recording.
    class Levels
    {
    public:
        explicit Levels(int sampleRate);
        void add(std::span<const float> samples);

        int sampleRate() const { return m_sampleRate; }
        long long frameSamples() const { return m_frame; }
        long long sampleCount() const { return m_samples; }
        // In dB, one per frame (the last one may be shorter).
        std::vector<double> frameLevels() const;

    private:
        int m_sampleRate;
        long long m_frame;
        long long m_samples = 0;
        double m_energy = 0; // of the frame being filled
        std::vector<double> m_levels;
    };

    static std::vector<Window> windows(std::span<const float> samples, int sampleRate, long long maxWindowSamples);
    static std::vector<Window> windows(const Levels &levels, long long maxWindowSamples);

    // Consecutive windows of at most `maxWindowSamples` over the whole audio.
    static std::vector<Window> fixedWindows(long long sampleCount, long long maxWindowSamples);
};

} // namespace quorvel
