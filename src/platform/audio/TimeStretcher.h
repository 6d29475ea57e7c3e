#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

namespace quorvel {

// Plays audio faster or slower without changing its pitch with FFmpeg's
// tempo filter (libavfilter's "atempo": overlap-add of windowed fragments
// aligned by cross-correlation in the frequency domain).
//
// Streaming: feed interleaved float frames with process() in blocks of any
// size and call finish() after the last one. The output does not depend on
// how the input was split into blocks. Output frame t corresponds to
// input frame t × rate; in all there are round(input frames ÷ rate) output
// frames. At rate 1 the input passes through unchanged.
//
// Not thread-safe: one thread at a time.
class TimeStretcher
{
public:
    // `rate` in 0.5 ... 100: 2 plays twice as fast (half the length), 0.75
    // slower. Throws AppError (domain "TimeStretcher") for any other rate or
    // settings the filter refuses.
    TimeStretcher(int sampleRate, int channels, double rate);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher &) = delete;
    TimeStretcher &operator=(const TimeStretcher &) = delete;

    // Appends to `out` the stretched frames that `frames` more input frames
    // make available.
    void process(const float *input, qsizetype frames, std::vector<float> &out);

    // Appends the rest of the output. Further input is not expected.
    void finish(std::vector<float> &out);

private:
    struct Filter;

    void feed(const float *input, qsizetype frames);
    void takeOutput(std::vector<float> &out);

    const int m_sampleRate;
    const int m_channels;
    const double m_rate;
    std::unique_ptr<Filter> m_filter; // none at rate 1
    std::vector<float> m_pending;     // input not yet fed: less than one filter block
    qsizetype m_inputFrames = 0;
    qsizetype m_fedFrames = 0;
    qsizetype m_outputFrames = 0;
    bool m_finished = false;
};

} // namespace quorvel
