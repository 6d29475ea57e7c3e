#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The format of the first audio track of a media file, as its container and
// codec parameters state it (nothing is decoded).
struct AudioTrackInfo
{
    QString codec; // FFmpeg's codec name, e.g. "aac"
    int sampleRate = 0;
    int channels = 0;
    qint64 bitRate = 0; // bit/s; 0 when not stated

    // None when the file cannot be opened as media or has no audio track.
    static std::optional<AudioTrackInfo> read(const QString &path);

    // Whether FFmpeg can open the file as media at all, with or without an
    // audio track.
    static bool isReadableMedia(const QString &path);

    // One line for logs, e.g. "aac, 44100 Hz, 2 channels, 128000 bit/s".
    QString description() const;
};

} // namespace quorvel
