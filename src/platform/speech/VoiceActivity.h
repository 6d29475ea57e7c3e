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

    static std::vector<Window> windows(std::span<const float> samples, int sampleRate, long long maxWindowSamples);

    // Consecutive windows of at most `maxWindowSamples` over the whole audio.
    static std::vector<Window> fixedWindows(long long sampleCount, long long maxWindowSamples);
};

} // namespace quorvel
