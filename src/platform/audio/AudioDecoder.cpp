/*
 * Decodes the audio track of a file through FFmpeg into interleaved float samples at the caller's
 * rate and channel count. Packets go from the container to the codec, and its frames through the
 * resampler into `pending`, which decodeSome() refills when empty and read() hands out in
 * portions. At the end of the file the codec is drained first and the resampler second. seek()
 * resets that state, decodes up to the target and leaves the samples after it in `pending` for the
 * next read().
 */
#include "AudioDecoder.h"

#include "FfmpegErrorText.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>

namespace quorvel {

namespace {

[[noreturn]] void fail(const QString &description)
{
    throw AppError(errorDomain::audioDecoder, -1, description);
}

} // namespace

// Owns the FFmpeg objects and the decoding state. When open() throws halfway, the destructor still
// frees what exists, as the FFmpeg calls in it accept null pointers.
struct AudioDecoder::Private
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int streamIndex = -1;
    int outputRate = 0;
    int outputChannels = 0;
    double duration = 0;
    // Frames still allowed before the container's end: decoders pad the last
    // packet to a whole frame, which must not become audible silence.
    qsizetype framesLeft = 0;
    // In the stream's time base; seek() uses it to learn where decoding resumed.
    int64_t lastFramePts = AV_NOPTS_VALUE;
    // Set once the codec has been sent the null packet that starts draining.
    bool inputDrained = false;
    bool resamplerDrained = false;
    std::vector<float> pending; // converted samples not yet handed out

    ~Private()
    {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    void open(const QString &path);
    void setUpResampler();
    bool decodeSome();
    void convert(const AVFrame *input);
    void resetEndOfStream();
};

void AudioDecoder::Private::open(const QString &path)
{
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("Audio file not found: %1").arg(QFileInfo(path).fileName()));
    const QByteArray nativePath = QFile::encodeName(path);
    if (int error = avformat_open_input(&format, nativePath.constData(), nullptr, nullptr); error < 0)
        fail(QStringLiteral("Cannot open audio file %1: %2").arg(QFileInfo(path).fileName(), ffmpegErrorText(error)));
    if (int error = avformat_find_stream_info(format, nullptr); error < 0)
        fail(QStringLiteral("Cannot read audio file %1: %2").arg(QFileInfo(path).fileName(), ffmpegErrorText(error)));
    const AVCodec *decoder = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        fail(QStringLiteral("No audio track in %1").arg(QFileInfo(path).fileName()));

    AVStream *stream = format->streams[streamIndex];
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    // Lets the decoder relate packet timestamps to samples, for instance when it drops encoder
    // padding at the start.
    codec->pkt_timebase = stream->time_base;
    if (int error = avcodec_open2(codec, decoder, nullptr); error < 0)
        fail(QStringLiteral("Cannot decode %1: %2").arg(QFileInfo(path).fileName(), ffmpegErrorText(error)));

    // The stream counts in its own time base, the container in microseconds: 1323000 ticks of
    // 1/44100 s are 30 s. When neither gives a length, duration stays 0 and read() has no frame
    // limit.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        duration = double(stream->duration) * av_q2d(stream->time_base);
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        duration = double(format->duration) / AV_TIME_BASE;

    packet = av_packet_alloc();
    frame = av_frame_alloc();
    // Needs the open codec for its sample format, rate and layout; resetEndOfStream() in turn
    // needs the duration found above.
    setUpResampler();
    resetEndOfStream();
}

void AudioDecoder::Private::setUpResampler()
{
    // Zeroed: av_channel_layout_copy first releases what its target holds,
    // and a target of stack garbage is freed as a pointer (a crash).
    AVChannelLayout inputLayout = {};
    // Some files give a channel count without a layout, and the resampler needs one, so the usual
    // layout for that count is assumed. A count of 0 is taken as mono.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels == 0)
        av_channel_layout_default(&inputLayout, std::max(1, codec->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&inputLayout, &codec->ch_layout);
    AVChannelLayout outputLayout = {};
    av_channel_layout_default(&outputLayout, outputChannels);

    const int error = swr_alloc_set_opts2(&resampler, &outputLayout, AV_SAMPLE_FMT_FLT, outputRate, &inputLayout,
                                          codec->sample_fmt, codec->sample_rate, 0, nullptr);
    const int inputChannels = inputLayout.nb_channels;
    // Released before the error check, because fail() throws; the channel count was copied out for
    // the downmix below.
    av_channel_layout_uninit(&inputLayout);
    av_channel_layout_uninit(&outputLayout);
    if (error < 0 || !resampler)
        fail(QStringLiteral("Cannot convert audio: %1").arg(ffmpegErrorText(error)));

    if (outputChannels == 1 && inputChannels > 1) {
        // FFmpeg's default downmix scales by 0.707; a true average keeps levels.
        std::vector<double> matrix(size_t(inputChannels), 1.0 / inputChannels);
        // Has to come before swr_init(), which builds the mix from it. For stereo the weights are
        // 0.5 and 0.5, so samples of 0.8 and 0.4 give 0.6.
        swr_set_matrix(resampler, matrix.data(), inputChannels);
    }
    if (int initError = swr_init(resampler); initError < 0)
        fail(QStringLiteral("Cannot convert audio: %1").arg(ffmpegErrorText(initError)));
}

void AudioDecoder::Private::resetEndOfStream()
{
    inputDrained = false;
    resamplerDrained = false;
    pending.clear();
    // -1 means the length is unknown and read() goes on until the decoder ends; 0 means nothing
    // may be handed out any more. A file of 2.5 s at 16000 Hz gives 40000.
    framesLeft = duration > 0 ? qsizetype(std::llround(duration * outputRate)) : -1;
}

void AudioDecoder::Private::convert(const AVFrame *input)
{
    // An upper bound that includes samples held inside the resampler, so `pending` grows by this
    // much first and is cut to the real count after the conversion.
    const int capacity = swr_get_out_samples(resampler, input ? input->nb_samples : 0);
    if (capacity <= 0)
        return;
    const size_t start = pending.size();
    pending.resize(start + size_t(capacity) * size_t(outputChannels));
    auto *output = reinterpret_cast<uint8_t *>(pending.data() + start);
    // Without input the resampler gives out the tail its filter was holding back.
    const int converted =
        swr_convert(resampler, &output, capacity, input ? const_cast<const uint8_t **>(input->extended_data) : nullptr,
                    input ? input->nb_samples : 0);
    if (converted < 0)
        fail(QStringLiteral("Cannot convert audio: %1").arg(ffmpegErrorText(converted)));
    pending.resize(start + size_t(converted) * size_t(outputChannels));
}

// Decodes until some converted samples are pending; false at the end.
bool AudioDecoder::Private::decodeSome()
{
    // A decoded frame may yield no output while the resampler fills its delay, so the loop runs
    // until something is pending.
    while (pending.empty()) {
        // The codec is asked before the file is read, since one packet can hold several frames;
        // only EAGAIN leads to the next packet.
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            lastFramePts = frame->best_effort_timestamp;
            convert(frame);
            av_frame_unref(frame);
            continue;
        }
        if (received == AVERROR_EOF) {
            // The first EOF flushes the resampler. If that yields samples, this call returns true
            // and the next one meets EOF again and ends here.
            if (resamplerDrained)
                return false;
            resamplerDrained = true;
            convert(nullptr);
            continue;
        }
        if (received != AVERROR(EAGAIN))
            fail(QStringLiteral("Cannot decode audio: %1").arg(ffmpegErrorText(received)));
        if (inputDrained)
            return false;

        const int readResult = av_read_frame(format, packet);
        // A file cut off mid-write ends with a damaged fragment: treat it as the end.
        if (readResult == AVERROR_EOF || readResult == AVERROR_INVALIDDATA) {
            inputDrained = true;
            // The null packet makes the codec give out its remaining frames and then report EOF.
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (readResult < 0)
            fail(QStringLiteral("Cannot read audio: %1").arg(ffmpegErrorText(readResult)));
        // Packets of other streams, such as cover art or video, are read and dropped.
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(codec, packet);
            // A damaged packet (a file cut off mid-write) is skipped, not fatal.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                fail(QStringLiteral("Cannot decode audio: %1").arg(ffmpegErrorText(sent)));
        }
        av_packet_unref(packet);
    }
    return true;
}

AudioDecoder::AudioDecoder(const QString &path, int outputSampleRate, int outputChannels)
    : d(std::make_unique<Private>())
{
    if (outputSampleRate <= 0 || outputChannels <= 0)
        fail(QStringLiteral("Invalid output format for audio decoding"));
    // Set before open(), which uses both for the resampler and the frame limit.
    d->outputRate = outputSampleRate;
    d->outputChannels = outputChannels;
    d->open(path);
}

AudioDecoder::~AudioDecoder() = default;

int AudioDecoder::sampleRate() const
{
    return d->outputRate;
}

int AudioDecoder::channels() const
{
    return d->outputChannels;
}

double AudioDecoder::duration() const
{
    return d->duration;
}

qsizetype AudioDecoder::read(std::vector<float> &out, qsizetype maxFrames)
{
    qsizetype appended = 0;
    // The order matters: decodeSome() comes last, so nothing is decoded once the request is met or
    // the limit is used up.
    while (appended < maxFrames && d->framesLeft != 0 && d->decodeSome()) {
        qsizetype frames = qsizetype(d->pending.size()) / d->outputChannels;
        // With 1024 frames pending, room for 600 and 500 left in the file, 500 are handed out and
        // the limit drops to 0, which ends the loop. Without that limit, 600 go out and 424 wait
        // in `pending` for the next call.
        frames = std::min(frames, maxFrames - appended);
        if (d->framesLeft > 0)
            frames = std::min(frames, d->framesLeft);
        const size_t samples = size_t(frames) * size_t(d->outputChannels);
        out.insert(out.end(), d->pending.begin(), d->pending.begin() + qsizetype(samples));
        d->pending.erase(d->pending.begin(), d->pending.begin() + qsizetype(samples));
        appended += frames;
        if (d->framesLeft > 0)
            d->framesLeft -= frames;
    }
    return appended;
}

void AudioDecoder::seek(double seconds)
{
    const double target = std::clamp(seconds, 0.0, std::max(0.0, d->duration));
    AVStream *stream = d->format->streams[d->streamIndex];
    const auto timestamp = int64_t(target / av_q2d(stream->time_base));
    // The backward flag matters because the loop below can drop samples before the target but
    // cannot recover ones that were passed.
    if (int error = av_seek_frame(d->format, d->streamIndex, timestamp, AVSEEK_FLAG_BACKWARD); error < 0)
        fail(QStringLiteral("Cannot seek in audio: %1").arg(ffmpegErrorText(error)));
    // Discards frames from the old position and ends the draining state, so seeking also works
    // after the end was reached.
    avcodec_flush_buffers(d->codec);
    // Initialising again empties the resampler, whose delayed samples belong to the old position.
    swr_init(d->resampler);
    d->resetEndOfStream();

    // Seeking lands on a packet at or before the target: decode up to it.
    const auto targetFrame = qsizetype(std::llround(target * d->outputRate));
    // The output frame index of the first pending sample: taken once from a timestamp, then
    // counted on. Without a timestamp the target is assumed to be reached and nothing is skipped.
    qsizetype position = -1;
    while (d->decodeSome()) {
        if (position < 0) {
            const int64_t pts = d->lastFramePts;
            position = pts == AV_NOPTS_VALUE
                ? targetFrame
                : qsizetype(std::llround(double(pts) * av_q2d(stream->time_base) * d->outputRate));
        }
        const qsizetype frames = qsizetype(d->pending.size()) / d->outputChannels;
        // For a target at frame 16000 and 320 pending frames starting at 15800, 200 are dropped,
        // 120 stay and the loop ends. A block wholly before the target is dropped entirely and the
        // next one is decoded.
        const qsizetype skip = std::clamp<qsizetype>(targetFrame - position, 0, frames);
        d->pending.erase(d->pending.begin(), d->pending.begin() + skip * d->outputChannels);
        position += skip;
        if (!d->pending.empty())
            break;
    }
    // resetEndOfStream() restored the limit for the whole file, so the part before the target is
    // taken off: 160000 frames with a target of 16000 leave 144000. An unknown length stays -1.
    if (d->framesLeft > 0)
        d->framesLeft = std::max<qsizetype>(0, d->framesLeft - targetFrame);
}

std::vector<float> AudioDecoder::decodeFile(const QString &path, int sampleRate, int channels,
                                            const std::atomic_bool *cancelled)
{
    AudioDecoder decoder(path, sampleRate, channels);
    std::vector<float> samples;
    // Avoids repeated growth: 60 s of mono at 16000 Hz reserves 960000 samples, plus a little
    // spare. With an unknown length only the spare is reserved and the vector grows as needed.
    samples.reserve(size_t(decoder.duration() * sampleRate * channels) + 1024);
    // Cancellation is checked once per portion, about every second of audio at 16000 Hz. It
    // throws, so the samples decoded so far are discarded; a null `cancelled` means the decoding
    // cannot be cancelled.
    while (decoder.read(samples, 16384) > 0) {
        if (cancelled && cancelled->load())
            fail(QStringLiteral("Audio decoding was cancelled"));
    }
    return samples;
}

double AudioDecoder::fileDuration(const QString &path)
{
    // The rate and channel count only satisfy the constructor and do not affect the result, which
    // is 0 when the file gives no length. Throws like the constructor when the file cannot be
    // opened.
    return AudioDecoder(path, 16000, 1).duration();
}

} // namespace quorvel
