#pragma once

#include "AudioRecorder.h"
#include "AvioFileOutput.h"
#include "LevelMeter.h"

#include <QAudioFormat>
#include <QObject>

#include <atomic>
#include <memory>

namespace quorvel {

class AacEncoderThread;
class AudioCaptureThread;

// Records the system's default microphone into an .m4a file on two threads
// of its own: an AudioCaptureThread reads 16-bit PCM from Qt Multimedia's
// QAudioSource (PulseAudio) and pushes every block straight into the queue
// of an AacEncoderThread, which encodes AAC in fragmented MP4. The main
// thread only sends record, pause and stop and reads state: the meter and
// the file's complete length are published atomically, so a main thread
// that is busy for seconds loses no audio. The encoder quality entry of the
// settings has no FFmpeg counterpart beyond the bit rate and is not used.
//
// A write that fails part-way (a full disk) stops capture at once; the file
// keeps its complete fragments, and the failure handler runs on the main
// thread with the reason.
class FfmpegAudioRecorder final : public AudioRecorder
{
public:
    // Creates the file and the encoder; throws AppError (domain
    // "AudioRecorder") for settings it cannot write or a file it cannot create.
    // A write that would make the file longer than `sizeLimit` bytes fails as
    // on a full disk.
    FfmpegAudioRecorder(const QString &filePath, const RecordingSettings &settings,
                        qint64 sizeLimit = AvioFileOutput::noSizeLimit);
    ~FfmpegAudioRecorder() override;

    // An AudioRecorderFactory for the real recorder.
    static std::unique_ptr<AudioRecorder> create(const QString &filePath, const RecordingSettings &settings);

    QString filePath() const override { return m_filePath; }
    bool record() override;
    void pause() override;
    void stop() override;
    bool isRecording() const override;

    void setMeteringEnabled(bool enabled) override { m_meteringEnabled = enabled; }
    void updateMeters() override;
    float averagePower(int channel) const override;

    qint64 completeFileSize() const override;
    QString errorString() const override;
    void setFailureHandler(FailureHandler handler) override { m_failureHandler = std::move(handler); }

private:
    enum class State { Ready, Recording, Paused, Stopped };

    void takeBlock(QByteArray wholeFrames);
    void encoderFailed();
    void reportFailure();

    QString m_filePath;
    QAudioFormat m_format;
    // The main thread's own.
    State m_state = State::Ready;
    QString m_error;
    FailureHandler m_failureHandler;
    // Lives on the main thread: failures of the encoder thread are delivered
    // through it, and die with it.
    QObject m_mainThreadContext;
    // Read by the capture thread with every block.
    std::atomic_bool m_capturing{false};
    std::atomic_bool m_meteringEnabled{false};
    LevelMeter m_meter;
    std::unique_ptr<AacEncoderThread> m_encoder;
    std::unique_ptr<AudioCaptureThread> m_capture;
};

} // namespace quorvel
