#pragma once

#include "platform/audio/AudioRecorder.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace quorvel::test {

// What the scripted recorders of one test do, and what was done to them.
struct RecorderScript
{
    enum class FileAtStop { Kept, Emptied, Removed };

    // The factory throws an AppError with this text.
    std::optional<QString> creationError;
    // record() returns false and errorString() gives this text.
    std::optional<QString> recordError;
    // From its creation on, the file holds a tone of this many seconds.
    double fileSeconds = 2.0;
    FileAtStop fileAtStop = FileAtStop::Kept;
    // The powers read after each updateMeters(), in order; then -160 dB.
    std::deque<float> powers;

    int created = 0;
    int recordCalls = 0;
    int pauseCalls = 0;
    int stopCalls = 0;
    bool meteringEnabled = false;
    bool recording = false;
    QStringList filePaths;
    // What the recorder under test was told to call when recording fails;
    // a test calls it to play a failure part-way.
    AudioRecorder::FailureHandler failureHandler;

    // Fails part-way as a real recorder does: capture stops, the file keeps
    // what was written, then the handler hears `reason`.
    void fail(const QString &reason);
};

// A recorder without a device that writes a WAV tone to its file at
// creation and does what its script says.
class ScriptedAudioRecorder final : public AudioRecorder
{
public:
    ScriptedAudioRecorder(QString filePath, std::shared_ptr<RecorderScript> script);

    static AudioRecorderFactory factory(std::shared_ptr<RecorderScript> script);

    QString filePath() const override { return m_filePath; }
    bool record() override;
    void pause() override;
    void stop() override;
    bool isRecording() const override { return m_script->recording; }
    void setMeteringEnabled(bool enabled) override { m_script->meteringEnabled = enabled; }
    void updateMeters() override;
    float averagePower(int channel) const override;
    qint64 completeFileSize() const override;
    QString errorString() const override;
    void setFailureHandler(FailureHandler handler) override { m_script->failureHandler = std::move(handler); }

private:
    QString m_filePath;
    std::shared_ptr<RecorderScript> m_script;
    float m_power = -160.0f;
    bool m_stopped = false;
};

} // namespace quorvel::test
