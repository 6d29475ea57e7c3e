/*
 * Turns interleaved 16-bit samples into AAC packets and muxes them into fragmented MP4 through
 * FFmpeg. encodeSamples() fills one frame at a time, encode() passes full frames to the codec and
 * collects its packets, and writePacket() muxes those until enough audio has gathered for
 * cutFragment(). A failing step throws AppError; write() and finish() catch it, cut the file back
 * through abandon() and throw it on. m_completeBytes advances only after a flush, which makes it
 * the length to cut back to.
 */
#include "AacFileWriter.h"

#include "FfmpegErrorText.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <mutex>

namespace quorvel {

namespace {

[[noreturn]] void fail(const QString &what, int code)
{
    throw AppError(errorDomain::audioRecorder, -1, QStringLiteral("%1: %2").arg(what, ffmpegErrorText(code)));
}

} // namespace

AacFileWriter::AacFileWriter(const QString &path, int sampleRate, int channels, int bitRate, qint64 sizeLimit)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
{
    // The AAC encoder reports its statistics at the informational level.
    static std::once_flag quietLog;
    // The log level belongs to the whole process, so it also applies to FFmpeg's other users, such
    // as AudioDecoder.
    std::call_once(quietLog, [] { av_log_set_level(AV_LOG_WARNING); });
    try {
        open(path, bitRate, sizeLimit);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the FFmpeg objects made so
        // far must be freed here. Closing comes before removing, so that the file is no longer
        // held open.
        close();
        QFile::remove(path);
        throw;
    }
}

AacFileWriter::~AacFileWriter()
{
    try {
        // An exception leaving a destructor would end the program, so the error stops here. After
        // an earlier finish() or a failure this call does nothing.
        finish();
    } catch (const AppError &) {
        // The file keeps every fragment flushed so far.
    }
    close();
}

void AacFileWriter::open(const QString &path, int bitRate, qint64 sizeLimit)
{
    const QString name = QFileInfo(path).fileName();
    const QByteArray nativePath = QFile::encodeName(path);
    // "ipod" is FFmpeg's muxer for .m4a files; naming it keeps the container independent of the
    // path's extension.
    if (int error = avformat_alloc_output_context2(&m_format, nullptr, "ipod", nativePath.constData()); error < 0)
        fail(QStringLiteral("Cannot create %1").arg(name), error);

    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder)
        throw AppError(errorDomain::audioRecorder, -1, QStringLiteral("No AAC encoder is available"));
    m_stream = avformat_new_stream(m_format, nullptr);
    m_codec = avcodec_alloc_context3(encoder);
    if (!m_stream || !m_codec)
        fail(QStringLiteral("Cannot create %1").arg(name), AVERROR(ENOMEM));
    // FFmpeg's own AAC encoder takes planar float, one plane per channel, which is why
    // encodeSamples() separates the channels.
    m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_codec->sample_rate = m_sampleRate;
    av_channel_layout_default(&m_codec->ch_layout, m_channels);
    m_codec->bit_rate = bitRate;
    m_codec->profile = FF_PROFILE_AAC_LOW;
    // One tick per sample, so timestamps and packet durations from the codec count samples.
    m_codec->time_base = AVRational{1, m_sampleRate};
    // MP4 keeps the codec configuration in its header instead of in the packets. The flag has to
    // be set before the codec is opened.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast coder encodes about three times faster than the default
    // two-loop search; at 128 kbit/s the difference is not audible in speech.
    AVDictionary *encoderOptions = nullptr;
    av_dict_set(&encoderOptions, "aac_coder", "fast", 0);
    const int openError = avcodec_open2(m_codec, encoder, &encoderOptions);
    // Freed before the error is looked at, because fail() throws and the dictionary would leak.
    av_dict_free(&encoderOptions);
    if (int error = openError; error < 0)
        fail(QStringLiteral("Cannot set up the AAC encoder"), error);
    if (int error = avcodec_parameters_from_context(m_stream->codecpar, m_codec); error < 0)
        fail(QStringLiteral("Cannot set up the AAC encoder"), error);
    // Only a proposal: avformat_write_header() may choose another time base, so writePacket()
    // converts to whatever the stream ends up with.
    m_stream->time_base = m_codec->time_base;

    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        fail(QStringLiteral("Cannot create %1").arg(name), AVERROR(ENOMEM));
    m_frame->format = m_codec->sample_fmt;
    m_frame->sample_rate = m_sampleRate;
    // frame_size is known only once the codec is open; for AAC-LC it is 1024 samples per channel.
    m_frame->nb_samples = m_codec->frame_size;
    av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
    if (int error = av_frame_get_buffer(m_frame, 0); error < 0)
        fail(QStringLiteral("Cannot create %1").arg(name), error);

    m_output = std::make_unique<AvioFileOutput>(path, sizeLimit);
    m_format->pb = m_output->context();
    // Tells libavformat that the I/O context is the caller's, so it does not close it.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Fragments cut by cutFragment() after an empty index at the start: the
    // file never depends on an index written at the end.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    const int error = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (error < 0)
        fail(QStringLiteral("Cannot write %1").arg(name), error);
    avio_flush(m_format->pb);
    // avio_flush() returns nothing; a failed write shows only in the context's error field.
    if (m_format->pb->error < 0)
        fail(QStringLiteral("Cannot write %1").arg(name), m_format->pb->error);
    // Until the first fragment is cut, a failure cuts the file back to this header.
    m_completeBytes = avio_tell(m_format->pb);
}

void AacFileWriter::write(const qint16 *interleaved, qsizetype frames)
{
    if (m_finished)
        return;
    try {
        encodeSamples(interleaved, frames);
    } catch (const AppError &) {
        abandon();
        throw;
    }
}

void AacFileWriter::finish()
{
    if (m_finished || !m_output)
        return;
    try {
        encodeRest();
        if (int error = av_write_trailer(m_format); error < 0)
            fail(QStringLiteral("Cannot finish the recording file"), error);
        avio_flush(m_format->pb);
        // The length is read while the context still exists but stored only after close()
        // succeeds. If closing throws, abandon() still cuts back to the previous fragment.
        const qint64 length = avio_tell(m_format->pb);
        m_output->close();
        m_completeBytes = length;
        m_finished = true;
    } catch (const AppError &) {
        abandon();
        throw;
    }
}

void AacFileWriter::encodeSamples(const qint16 *interleaved, qsizetype frames)
{
    // Input blocks need not match the codec's frame size. With 1024-sample frames, 1600 input
    // frames fill and encode one frame, and the other 576 stay in m_frame for the next call or for
    // encodeRest().
    while (frames > 0) {
        if (m_frameFill == 0) {
            // The codec may still hold a reference to the samples sent last, and overwriting them
            // would change audio it has yet to encode. A partly filled frame has not been sent, so
            // the check is needed only at the start of a frame.
            if (int error = av_frame_make_writable(m_frame); error < 0)
                fail(QStringLiteral("Cannot encode audio"), error);
        }
        const int count = int(std::min<qsizetype>(frames, m_codec->frame_size - m_frameFill));
        for (int channel = 0; channel < m_channels; ++channel) {
            auto *plane = reinterpret_cast<float *>(m_frame->extended_data[channel]) + m_frameFill;
            // In stereo, channel 1 at i = 2 reads interleaved sample 5. Dividing by 32768 maps
            // -32768 to -1.0 and 32767 to just below 1.0.
            for (int i = 0; i < count; ++i)
                plane[i] = float(interleaved[qsizetype(i) * m_channels + channel]) / 32768.0f;
        }
        interleaved += qsizetype(count) * m_channels;
        frames -= count;
        m_frameFill += count;
        if (m_frameFill == m_codec->frame_size) {
            m_frame->nb_samples = m_frameFill;
            m_frame->pts = m_nextPts;
            m_nextPts += m_frameFill;
            m_frameFill = 0;
            encode(m_frame);
        }
    }
}

void AacFileWriter::encodeRest()
{
    if (m_frameFill > 0) {
        // The encoder takes a shorter last frame.
        m_frame->nb_samples = m_frameFill;
        m_frame->pts = m_nextPts;
        m_nextPts += m_frameFill;
        m_frameFill = 0;
        encode(m_frame);
    }
    // A null frame starts draining: the codec gives out the packets it held back and then accepts
    // no more frames.
    encode(nullptr);
}

void AacFileWriter::encode(const AVFrame *frame)
{
    if (int error = avcodec_send_frame(m_codec, frame); error < 0)
        fail(QStringLiteral("Cannot encode audio"), error);
    // One frame can yield no packet or several. EAGAIN means the codec wants more input, EOF that
    // draining is complete.
    for (;;) {
        const int received = avcodec_receive_packet(m_codec, m_packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0)
            fail(QStringLiteral("Cannot encode audio"), received);
        writePacket();
    }
}

void AacFileWriter::writePacket()
{
    // Counted before the rescaling below, while the duration is still in samples.
    m_samplesInFragment += m_packet->duration;
    av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
    m_packet->stream_index = m_stream->index;
    const int error = av_write_frame(m_format, m_packet);
    // av_write_frame() leaves the packet with its caller, so it is released before fail() can
    // throw.
    av_packet_unref(m_packet);
    if (error < 0)
        fail(QStringLiteral("Cannot write audio"), error);
    // At 48000 Hz the threshold is 24000 samples: 23 packets of 1024 make 23552, so the 24th,
    // reaching 24576, triggers the cut.
    if (m_samplesInFragment >= qint64(fragmentSeconds * m_sampleRate))
        cutFragment();
}

void AacFileWriter::cutFragment()
{
    // A null packet makes the muxer write out the fragment gathered so far.
    if (int error = av_write_frame(m_format, nullptr); error < 0)
        fail(QStringLiteral("Cannot write audio"), error);
    avio_flush(m_format->pb);
    if (m_format->pb->error < 0)
        fail(QStringLiteral("Cannot write audio"), m_format->pb->error);
    m_completeBytes = avio_tell(m_format->pb);
    m_samplesInFragment = 0;
}

void AacFileWriter::abandon()
{
    // Turns later write() and finish() calls, including the destructor's, into no-ops, so nothing
    // is appended after the cut.
    m_finished = true;
    m_output->abandonAfter(m_completeBytes);
    // Drained so that freeing the encoder does not warn about queued audio.
    if (avcodec_send_frame(m_codec, nullptr) == 0) {
        while (avcodec_receive_packet(m_codec, m_packet) == 0)
            av_packet_unref(m_packet);
    }
}

void AacFileWriter::close()
{
    // The context belongs to m_output, so the format must let go of it before m_output is
    // destroyed.
    if (m_format)
        m_format->pb = nullptr;
    m_output.reset();
    // These calls accept null, so close() also works on a writer that was only partly opened.
    // m_stream is freed with the format context.
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    avformat_free_context(m_format);
    m_format = nullptr;
}

} // namespace quorvel
