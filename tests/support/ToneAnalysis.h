#pragma once

#include <QtGlobal>

#include <vector>

namespace quorvel::test {

// Channel `channel` of interleaved samples, frames [first, first + count).
std::vector<float> channelSlice(const std::vector<float> &interleaved, int channels, int channel, qsizetype first,
                                qsizetype count);

// The frequency in [lowHz, highHz], in 1 Hz steps, at which `samples` carry
// the most energy (a Goertzel scan): the pitch of a pure tone.
double dominantFrequency(const std::vector<float> &samples, int sampleRate, double lowHz = 50, double highHz = 2000);

// Root mean square of `samples`.
double rootMeanSquare(const std::vector<float> &samples);

} // namespace quorvel::test
