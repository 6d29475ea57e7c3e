#pragma once

#include <QtGlobal>

#include <vector>

namespace quorvel {

// Plays audio faster or slower without changing its pitch, by WSOLA
// (waveform-similarity overlap-add): the output is built from overlapping,
// windowed frames of the input, taken every `hop × rate` input frames and laid
// down every `hop` output frames; each frame is shifted by up to a few
// milliseconds so that its waveform lines up with the one it overlaps, which
// avoids the phase jumps that would otherwise be heard as roughness.
//
// Streaming: feed interleaved float frames with process() in blocks of any
// size and call finish() after the last one. The output does not depend on
// how the input was split into blocks. Output frame t corresponds to input
// frame t × rate; in all there are round(input frames ÷ rate) output frames.
// At rate 1 the input passes through unchanged.
//
// Not thread-safe: one thread at a time.
class TimeStretcher
{
public:
    // `rate` > 0: 2 plays twice as fast (half the length), 0.75 slower.
    TimeStretcher(int sampleRate, int channels, double rate);

    double rate() const { return m_rate; }

    // Appends to `out` the stretched frames that `frames` more input frames
    // make available.
    void process(const float *input, qsizetype frames, std::vector<float> &out);

    // Appends the rest of the output. Further input is not expected.
    void finish(std::vector<float> &out);

private:
    bool canTakeStep() const;
    void takeStep(std::vector<float> &out);
    qsizetype bestFramePosition() const;
    double similarity(qsizetype candidate, qsizetype reference, int stride) const;
    void appendInput(const float *input, qsizetype frames);
    void dropConsumedInput();
    void appendOutput(const float *frames, qsizetype count, std::vector<float> &out);

    const int m_channels;
    const double m_rate;
    const qsizetype m_hop;       // output frames per step; half a frame
    const qsizetype m_frameLength;
    const qsizetype m_tolerance; // how far a frame may move to line up
    std::vector<float> m_window; // periodic Hann: overlapping halves sum to 1

    std::vector<float> m_input;  // interleaved, starting at m_inputStart
    std::vector<float> m_mono;   // channel average of m_input, for matching
    qsizetype m_inputStart = 0;  // absolute input frame index of m_input[0]
    double m_idealPosition = 0;  // where the next frame would start without alignment
    qsizetype m_previousPosition = -1;
    std::vector<float> m_overlap; // second half of the last frame, windowed
    qsizetype m_inputFrames = 0;
    qsizetype m_outputFrames = 0;
    qsizetype m_outputLimit = -1; // set by finish()
};

} // namespace quorvel
