/*
 * Delivers a file's audio as 16 kHz mono floats, a piece at a time. The file is first probed for
 * its own sample rate, then decoded at that rate, and a resampler is put behind the decoder only
 * when the rate differs. read() pulls from the decoder through the resampler and, once the decoder
 * runs dry, drains what the resampler still holds. Both carry state from one call to the next, so
 * a reader goes through its file once, front to back.
 */
#include "SpeechAudioReader.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace quorvel {

namespace {

// The sample rate of the file's audio track, or 0 when it cannot be read
// (AudioDecoder then reports why).
int nativeSampleRate(const QString &path)
{
    AVFormatContext *format = nullptr;
    const QByteArray nativePath = QFile::encodeName(path);
    // On failure avformat_open_input() frees the context itself, so there is nothing to close.
    if (avformat_open_input(&format, nativePath.constData(), nullptr, nullptr) < 0)
        return 0;
    int rate = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream >= 0)
            rate = format->streams[stream]->codecpar->sample_rate;
    }
    avformat_close_input(&format);
    return rate;
}

// The caller owns the result and must release it with swr_free().
SwrContext *newResampler(int inputRate)
{
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext *resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, SpeechAudioReader::sampleRate, &mono,
                            AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr)
            < 0
        || !resampler)
        throw AppError(errorDomain::audioDecoder, -1, QStringLiteral("Cannot set up the audio resampler"));
    // SoX's resampler at 28 bits: pass band to 95 % of 8 kHz, then a steep
    // stop band, where swresample's default 32-tap filter lets some of the
    // band above 8 kHz fold back into speech.
    av_opt_set_int(resampler, "resampler", SWR_ENGINE_SOXR, 0);
    av_opt_set_double(resampler, "precision", 28, 0);
    // Options count only if set before this call. It fails where swresample was built without SoX
    // support.
    if (swr_init(resampler) < 0) {
        swr_free(&resampler);
        throw AppError(errorDomain::audioDecoder, -1, QStringLiteral("Cannot set up the audio resampler"));
    }
    return resampler;
}

} // namespace

SpeechAudioReader::SpeechAudioReader(const QString &path)
    : m_inputRate(nativeSampleRate(path))
{
    // Made in the body because it needs m_inputRate, which is declared after it and so initialised
    // later.
    m_decoder = std::make_unique<AudioDecoder>(path, m_inputRate > 0 ? m_inputRate : sampleRate, 1);
    // Comes last: if it throws, the destructor does not run, but m_resampler is still null and the
    // decoder frees itself.
    if (m_inputRate > 0 && m_inputRate != sampleRate)
        m_resampler = newResampler(m_inputRate);
}

SpeechAudioReader::~SpeechAudioReader()
{
    swr_free(&m_resampler);
}

long long SpeechAudioReader::read(std::vector<float> &out, long long maxSamples)
{
    if (!m_resampler)
        return m_decoder->read(out, maxSamples);
    // Converts the request to input frames: 65536 samples from a 44.1 kHz file need 180633. At
    // least one is asked for, since a request rounded down to none would look like the end.
    const long long wanted = std::max<long long>(1, maxSamples * m_inputRate / sampleRate);
    // The resampler may swallow a first piece and give nothing back. Returning 0 then would tell
    // the caller the audio is over, so the loop goes on until samples come out or the flush is
    // done.
    for (;;) {
        m_input.clear();
        const long long frames = m_decoder->read(m_input, wanted);
        if (frames == 0 && m_flushed)
            return 0;
        m_flushed = frames == 0;
        // An upper bound that includes samples still held inside; the vector is cut to the true
        // count after the conversion.
        const int capacity = swr_get_out_samples(m_resampler, int(frames));
        const std::size_t before = out.size();
        out.resize(before + std::size_t(std::max(0, capacity)));
        auto *output = reinterpret_cast<std::uint8_t *>(out.data() + before);
        const auto *input = reinterpret_cast<const std::uint8_t *>(m_input.data());
        // A null input tells swr_convert() to flush its remaining samples.
        const int converted = swr_convert(m_resampler, &output, capacity, frames > 0 ? &input : nullptr, int(frames));
        if (converted < 0)
            throw AppError(errorDomain::audioDecoder, -1, QStringLiteral("Cannot convert audio"));
        out.resize(before + std::size_t(converted));
        if (converted > 0 || m_flushed)
            return converted;
    }
}

} // namespace quorvel
