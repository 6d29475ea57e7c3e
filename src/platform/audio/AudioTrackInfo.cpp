/*
 * Asks FFmpeg to open a media file and copies what its audio stream's parameters state. Both
 * static queries go through openMedia(), whose smart pointer closes the file on every return path.
 */
#include "AudioTrackInfo.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

namespace quorvel {

namespace {

struct FormatCloser
{
    void operator()(AVFormatContext *format) const { avformat_close_input(&format); }
};

using OpenedFormat = std::unique_ptr<AVFormatContext, FormatCloser>;

// The file opened with its streams found; null when FFmpeg cannot read it.
OpenedFormat openMedia(const QString &path)
{
    AVFormatContext *opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    // Ownership starts here because a failed avformat_open_input() frees its context itself; from
    // now on an early return closes the file.
    OpenedFormat format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return nullptr;
    return format;
}

} // namespace

bool AudioTrackInfo::isReadableMedia(const QString &path)
{
    return openMedia(path) != nullptr;
}

std::optional<AudioTrackInfo> AudioTrackInfo::read(const QString &path)
{
    const OpenedFormat format = openMedia(path);
    if (!format)
        return std::nullopt;
    // The two -1 arguments express no preference, so FFmpeg ranks the audio streams itself when
    // there are several.
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    // The parameters belong to the opened format, so the values are copied out before it closes.
    const AVCodecParameters *parameters = format->streams[index]->codecpar;
    return AudioTrackInfo{QString::fromLatin1(avcodec_get_name(parameters->codec_id)), parameters->sample_rate,
                          parameters->ch_layout.nb_channels, parameters->bit_rate};
}

QString AudioTrackInfo::description() const
{
    QString text = QStringLiteral("%1, %2 Hz, %3 channel%4")
                       .arg(codec)
                       .arg(sampleRate)
                       .arg(channels)
                       .arg(channels == 1 ? QString() : QStringLiteral("s"));
    // An unstated bit rate is left out instead of being shown as 0.
    if (bitRate > 0)
        text += QStringLiteral(", %1 bit/s").arg(bitRate);
    return text;
}

} // namespace quorvel
