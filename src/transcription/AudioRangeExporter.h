#pragma once

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <stop_token>

namespace quorvel {

// Writes one time range of an audio file as an .m4a file: the chunk files
// of a chunked run. Tests put a scripted exporter in its place.
class AudioRangeExporter
{
public:
    // Chunks are for speech recognition, which works at 16 kHz.
    static constexpr double chunkSampleRate = 16000.0;

    virtual ~AudioRangeExporter() = default;

    // Throws AppError (domain "AudioExportSession") when the export fails or
    // is stopped; nothing is left at `target` then.
    virtual QCoro::Task<> exportRange(QString source, QString target, double start, double length,
                                      std::stop_token stop) = 0;

    // The exporter of the application: FFmpeg (AudioExportSession) on the thread pool.
    static std::shared_ptr<AudioRangeExporter> ffmpeg();
};

} // namespace quorvel
