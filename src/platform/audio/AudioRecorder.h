#pragma once

#include "RecordingSettings.h"

#include <QString>

#include <functional>
#include <memory>

namespace quorvel {

// A recorder of one audio file from the microphone. The real one captures
// with Qt Multimedia and encodes with FFmpeg (FfmpegAudioRecorder); tests
// use a scripted one. Used on the main thread only.
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;

    virtual QString filePath() const = 0;

    // Starts capturing, or resumes after pause(). False when capture could
    // not begin; errorString() says why.
    virtual bool record() = 0;
    virtual void pause() = 0;
    // Ends capturing and finalizes the file. Further calls do nothing.
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;

    virtual void setMeteringEnabled(bool enabled) = 0;
    // Measures the audio captured since the previous refresh.
    virtual void updateMeters() = 0;
    // Average power in dBFS at the last refresh: 0 is full scale, minus
    // infinity is silence.
    virtual float averagePower(int channel) const = 0;

    // How many leading bytes of the file form a complete, decodable file
    // right now (the file may be longer while a part is being written).
    virtual qint64 completeFileSize() const = 0;

    virtual QString errorString() const = 0;

    // Called on the main thread when recording fails part-way (the disk is
    // full, the file can no longer be written): capture has stopped by then
    // and the file keeps what was written before the failure. Not called for
    // a failure that stop() came before; errorString() says why either way.
    // The handler may destroy the recorder.
    using FailureHandler = std::function<void(const QString &reason)>;
    virtual void setFailureHandler(FailureHandler handler) = 0;
};

// Makes a recorder that will write `filePath` with `settings`; throws
// AppError when the file or the encoder cannot be set up.
using AudioRecorderFactory =
    std::function<std::unique_ptr<AudioRecorder>(const QString &filePath, const RecordingSettings &settings)>;

} // namespace quorvel
