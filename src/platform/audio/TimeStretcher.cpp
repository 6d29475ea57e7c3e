/*
 * Changes the tempo of float audio by running it through an FFmpeg filter graph, or copies it
 * straight through at rate 1. process() collects input in m_pending, feeds it to the graph in
 * fixed blocks and collects what comes out. finish() feeds the rest, ends the input and trims or
 * pads the output to its exact length. The counts of input and output frames kept along the way
 * make that possible. FFmpeg failures surface as AppError.
 */
#include "TimeStretcher.h"

#include "FfmpegErrorText.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QString>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

constexpr double slowestStretch = 0.5;
constexpr double fastestStretch = 100.0;
// The filter's last frames depend on how its input was framed: fed in blocks
// of one size, the output does not depend on how the caller split the input.
constexpr qsizetype filterBlockFrames = 1024;

// FFmpeg's explanation is added only for a negative code; the default of 0 is for failures that
// have none.
[[noreturn]] void failStretch(const QString &what, int code = 0)
{
    QString description = QStringLiteral("Time-stretch failed: ") + what;
    if (code < 0)
        description += QStringLiteral(" (") + ffmpegErrorText(code) + QLatin1Char(')');
    throw AppError(errorDomain::timeStretcher, -1, description);
}

void check(int code, const char *what)
{
    if (code < 0)
        failStretch(QString::fromLatin1(what), code);
}

} // namespace

// abuffer -> atempo -> abuffersink, all in interleaved float.
struct TimeStretcher::Filter
{
    // The graph owns the filters created in it, so source and sink are plain references that go
    // when it is freed.
    AVFilterGraph *graph = nullptr;
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    // One frame serves both directions, feed() and takeOutput(), so each has to leave it blank for
    // the other.
    AVFrame *frame = nullptr;
    AVChannelLayout layout{};

    Filter(int sampleRate, int channels, double rate)
    {
        av_channel_layout_default(&layout, channels);
        graph = avfilter_graph_alloc();
        frame = av_frame_alloc();
        if (!graph || !frame)
            failStretch(QStringLiteral("out of memory"));
        // The playback stream already runs on a thread of its own.
        graph->nb_threads = 1;

        char layoutName[64] = {};
        av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
        // The time base is one sample period, so timestamps are simply frame counts, as feed()
        // sets them.
        const QByteArray sourceArguments =
            QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=flt:channel_layout=%2")
                .arg(sampleRate)
                .arg(QString::fromLatin1(layoutName))
                .toLatin1();
        check(avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in", sourceArguments.constData(),
                                           nullptr, graph),
              "the input cannot be set up");
        AVFilterContext *tempo = nullptr;
        // 17 significant digits carry a double over text unchanged, so the filter works with the
        // same rate that the length calculation uses.
        const QByteArray tempoArguments = QStringLiteral("tempo=%1").arg(rate, 0, 'g', 17).toLatin1();
        check(avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo", tempoArguments.constData(),
                                           nullptr, graph),
              "the tempo filter cannot be set up");
        check(avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph),
              "the output cannot be set up");
        // Pins the sink to interleaved float. takeOutput() reads all channels from the first data
        // plane, which would be wrong for a planar format.
        const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
        check(av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
              "the output format cannot be set");
        check(avfilter_link(source, 0, tempo, 0), "the filters cannot be linked");
        check(avfilter_link(tempo, 0, sink, 0), "the filters cannot be linked");
        // Settles formats and checks the links, so it comes after all filters are created and
        // connected, and before any frame is sent.
        check(avfilter_graph_config(graph, nullptr), "the filters cannot be configured");
    }

    ~Filter()
    {
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
        av_channel_layout_uninit(&layout);
    }
};

TimeStretcher::TimeStretcher(int sampleRate, int channels, double rate)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_rate(rate)
{
    // The finiteness test is needed for NaN, which would slip through both range comparisons.
    if (sampleRate <= 0 || channels <= 0 || !std::isfinite(rate) || rate < slowestStretch || rate > fastestStretch)
        throw AppError(errorDomain::timeStretcher, -1, QStringLiteral("Invalid time-stretch settings"));
    if (rate != 1.0)
        m_filter = std::make_unique<Filter>(sampleRate, channels, rate);
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::process(const float *input, qsizetype frames, std::vector<float> &out)
{
    m_inputFrames += frames;
    if (!m_filter) {
        out.insert(out.end(), input, input + frames * m_channels);
        return;
    }
    m_pending.insert(m_pending.end(), input, input + frames * m_channels);
    // Integer division rounds down to full blocks: 2500 pending frames give 2 blocks, 2048 frames,
    // and 452 stay for the next call.
    const qsizetype whole = qsizetype(m_pending.size()) / m_channels / filterBlockFrames * filterBlockFrames;
    for (qsizetype start = 0; start < whole; start += filterBlockFrames)
        feed(m_pending.data() + start * m_channels, filterBlockFrames);
    // Erased only after the loop, since feed() reads straight from this buffer.
    m_pending.erase(m_pending.begin(), m_pending.begin() + whole * m_channels);
    takeOutput(out);
}

// Does nothing at rate 1, where process() has already passed everything on, or when called a
// second time.
void TimeStretcher::finish(std::vector<float> &out)
{
    if (!m_filter || m_finished)
        return;
    // Set before the output is drained, because takeOutput() applies the exact length only once
    // the input is complete.
    m_finished = true;
    feed(m_pending.data(), qsizetype(m_pending.size()) / m_channels);
    m_pending.clear();
    // A null frame marks the end of the input and makes the filter release what it still holds.
    check(av_buffersrc_add_frame_flags(m_filter->source, nullptr, 0), "the input cannot be ended");
    takeOutput(out);
    // Makes up a shortfall with silence: 1000 input frames at rate 1.5 must give 667, so after 660
    // delivered frames 7 silent ones follow.
    const qsizetype missing = std::llround(double(m_inputFrames) / m_rate) - m_outputFrames;
    if (missing > 0) {
        out.insert(out.end(), size_t(missing * m_channels), 0.0f);
        m_outputFrames += missing;
    }
}

void TimeStretcher::feed(const float *input, qsizetype frames)
{
    // An input that ended on a block boundary leaves nothing pending, and a frame without samples
    // cannot be given a buffer.
    if (frames == 0)
        return;
    AVFrame *frame = m_filter->frame;
    frame->nb_samples = int(frames);
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = m_sampleRate;
    frame->pts = m_fedFrames;
    // Format, rate and layout are set anew for each block, because handing the frame over clears
    // them.
    check(av_channel_layout_copy(&frame->ch_layout, &m_filter->layout), "the input cannot be described");
    // Allocates by the sample count, format and layout set above, so those must come first.
    check(av_frame_get_buffer(frame, 0), "out of memory");
    std::memcpy(frame->data[0], input, size_t(frames * m_channels) * sizeof(float));
    // Hands the frame's buffer over and leaves the frame blank for the next block.
    check(av_buffersrc_add_frame_flags(m_filter->source, frame, 0), "the input was refused");
    m_fedFrames += frames;
}

void TimeStretcher::takeOutput(std::vector<float> &out)
{
    AVFrame *frame = m_filter->frame;
    while (true) {
        const int received = av_buffersink_get_frame(m_filter->sink, frame);
        // Neither code is a failure: the first means that the filter needs more input, the second
        // that it is drained after the end.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        check(received, "the output cannot be read");
        qsizetype count = frame->nb_samples;
        // The filter may round the end up by a few frames; the length is exact.
        if (m_finished)
            count = std::min(count, std::llround(double(m_inputFrames) / m_rate) - m_outputFrames);
        // With 30 frames left to deliver, a final frame of 50 is cut to 30. If earlier output
        // already went past the target, the count is negative and is taken as 0.
        const auto *samples = reinterpret_cast<const float *>(frame->data[0]);
        out.insert(out.end(), samples, samples + std::max<qsizetype>(count, 0) * m_channels);
        m_outputFrames += std::max<qsizetype>(count, 0);
        // Releases the filter's buffer and blanks the shared frame for the next receive or feed().
        av_frame_unref(frame);
    }
}

} // namespace quorvel
