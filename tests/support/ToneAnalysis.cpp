/*
 * Measures the pitch and loudness of audio samples. channelSlice() takes one channel out of
 * interleaved samples, giving the plain sequence the other functions expect. dominantFrequency()
 * passes over all the samples once for each candidate frequency, so a long slice or a wide range
 * costs time.
 */
#include "ToneAnalysis.h"

#include <cmath>
#include <numbers>

namespace quorvel::test {

std::vector<float> channelSlice(const std::vector<float> &interleaved, int channels, int channel, qsizetype first,
                                qsizetype count)
{
    std::vector<float> slice;
    slice.reserve(size_t(count));
    // With 2 channels, frame 3 of channel 1 is at index 3 * 2 + 1 = 7; at() throws if the range
    // runs past the samples.
    for (qsizetype frame = first; frame < first + count; ++frame)
        slice.push_back(interleaved.at(size_t(frame * channels + channel)));
    return slice;
}

namespace {

double goertzelPower(const std::vector<float> &samples, int sampleRate, double frequency)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // The squared magnitude, from the last two states of the recurrence. It is not divided by the
    // sample count, so values compare only between frequencies over the same samples.
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

} // namespace

double dominantFrequency(const std::vector<float> &samples, int sampleRate, double lowHz, double highHz)
{
    double best = lowHz;
    // Starting below zero lets the first candidate win even with zero power, and the strict
    // comparison keeps the lower frequency in a tie: empty or silent samples give lowHz.
    double bestPower = -1;
    for (double frequency = lowHz; frequency <= highHz; frequency += 1) {
        const double power = goertzelPower(samples, sampleRate, frequency);
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

double rootMeanSquare(const std::vector<float> &samples)
{
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * sample;
    // Without samples the division would be 0 / 0, so the result is set to 0.
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace quorvel::test
