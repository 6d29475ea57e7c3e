#pragma once

#include "AudioRecorder.h"
#include "LevelMeter.h"

#include <QAudioFormat>

#include <memory>

class QAudioSource;

namespace quorvel {

class AacEncoderThread;
class PcmCaptureSink;

// Records the system's default microphone into an .m4a file: Qt
// Multimedia's QAudioSource (PulseAudio) captures 16-bit PCM on the main
// thread, an AacEncoderThread encodes it to AAC in fragmented MP4. The
// encoder quality entry of the settings has no FFmpeg counterpart beyond the
// bit rate and is not used.
class FfmpegAudioRecorder final : public AudioRecorder
{
public:
    // Creates the file and the encoder; throws AppError (domain
    // "AudioRecorder") for settings it cannot write or a file it cannot create.
    FfmpegAudioRecorder(const QString &filePath, const RecordingSettings &settings);
    ~FfmpegAudioRecorder() override;

    // An AudioRecorderFactory for the real recorder.
    static std::unique_ptr<AudioRecorder> create(const QString &filePath, const RecordingSettings &settings);

    QString filePath() const override { return m_filePath; }
    bool record() override;
    void pause() override;
    void stop() override;
    bool isRecording() const override { return m_state == State::Recording; }

    void setMeteringEnabled(bool enabled) override { m_meteringEnabled = enabled; }
    void updateMeters() override;
    float averagePower(int channel) const override;

    qint64 completeFileSize() const override;
    QString errorString() const override;
    void setFailureHandler(FailureHandler handler) override { m_failureHandler = std::move(handler); }

private:
    enum class State { Ready, Recording, Paused, Stopped };

    bool startCapture();
    void takeBlock(QByteArray wholeFrames);

    QString m_filePath;
    QAudioFormat m_format;
    State m_state = State::Ready;
    bool m_meteringEnabled = false;
    LevelMeter m_meter;
    std::unique_ptr<AacEncoderThread> m_encoder;
    std::unique_ptr<PcmCaptureSink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
    QString m_error;
    FailureHandler m_failureHandler;
};

} // namespace quorvel
