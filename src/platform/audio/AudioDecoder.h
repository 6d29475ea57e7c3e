#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace quorvel {

// Decodes any audio (or video with an audio track) file that FFmpeg reads
// into interleaved 32-bit float samples at the sample rate and channel count
// the caller asks for. A mono output is the true average of the input
// channels. Used for playback, transcription and analysis of recordings.
//
// Not thread-safe: use one decoder per thread.
class AudioDecoder
{
public:
    // Opens `path`; throws AppError (domain "AudioDecoder") when the file is
    // missing, unreadable or has no audio track.
    AudioDecoder(const QString &path, int outputSampleRate, int outputChannels);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    int sampleRate() const;
    int channels() const;
    // The file's duration in seconds, known before anything is decoded.
    double duration() const;

    // Appends up to `maxFrames` frames to `out`; returns the number of frames
    // appended, 0 at the end of the audio. Throws AppError on a decoding error.
    qsizetype read(std::vector<float> &out, qsizetype maxFrames);

    // Moves the read position to `seconds` (clamped to the audio).
    void seek(double seconds);

    // Decodes the whole file. A `cancelled` flag, checked between packets,
    // ends the work early with an AppError.
    static std::vector<float> decodeFile(const QString &path, int sampleRate, int channels,
                                         const std::atomic_bool *cancelled = nullptr);

    // The duration in seconds of an audio file, read from its container.
    static double fileDuration(const QString &path);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel
