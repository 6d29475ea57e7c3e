#pragma once

#include "models/Recording.h"
#include "platform/audio/AudioRecorder.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class ClockTimer;

// The recorder behind the recorder bar: one recording at a time into
// `Recordings/<id>.m4a`, where the id is the start time in seconds since
// 1970. While it runs, three clock timers tick: the elapsed time every 1 s,
// the level meter every 0.05 s and a checkpoint every 30 s. Stopping
// (RecorderStop.cpp) returns to idle at once and saves the record in a task
// of its own; so does a recording that fails part-way (a full disk), which
// also publishes why in `interruptionError`. Every file operation runs off
// the main thread. Main thread only; every published value notifies only
// when it changes.
class Recorder : public QObject
{
    Q_OBJECT
public:
    using StopCompletion = std::function<void(const std::optional<Recording> &)>;
    // How a stop's save ended: the recording saved, an emergency copy saved
    // in its place, or nothing saved.
    enum class SaveOutcome { Saved, EmergencyCopy, Lost };

    static constexpr int audioLevelCount = 32;
    static constexpr std::chrono::milliseconds durationInterval{1000};
    static constexpr std::chrono::milliseconds meterInterval{50};
    static constexpr std::chrono::milliseconds checkpointInterval{30000};

    // `recorderFactory` makes the recorder of each new recording; by default
    // the FFmpeg recorder on the system's microphone.
    explicit Recorder(AudioRecorderFactory recorderFactory = {}, QObject *parent = nullptr);
    ~Recorder() override;

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    double recordingDuration() const { return m_recordingDuration; }
    // The last 32 meter levels, oldest first, each in 0...1.
    QList<qreal> audioLevels() const { return m_audioLevels; }
    const std::optional<QDateTime> &recordingStart() const { return m_recordingStart; }
    const std::optional<QString> &currentRecordingId() const { return m_currentRecordingId; }
    const std::optional<QDateTime> &lastCheckpointDate() const { return m_lastCheckpointDate; }
    // Why the last start failed; empty once a recording starts.
    QString startError() const { return m_startError; }
    // Why the last recording stopped on its own part-way (the disk is full,
    // the file can no longer be written); what it captured until then is
    // saved. Empty once a recording starts.
    QString interruptionError() const { return m_interruptionError; }

    void startRecording();
    void pauseRecording();
    void resumeRecording();
    // Ends the recording without saving it: its file and checkpoint go, then
    // `recordingDiscarded` tells the library.
    void discardRecording();
    void stopTimers();
    void updateAudioLevels();
    // 1 above 0 dB, 0 at -55 dB and below, linear in between; NaN counts as -55 dB.
    static double levelForPower(float averagePower);

    // `completion`, when given, is called exactly once on the main thread:
    // with the saved record, with an emergency copy's record when saving
    // failed, or with nothing. With nothing to save it is called before this
    // returns, otherwise later.
    void stopRecording(StopCompletion completion = {});

    // A checkpoint of the running recording (RecordingBackups::writeCheckpoint),
    // one at a time; the recorder keeps recording meanwhile. A stop or
    // discard that comes during a copy touches the files once it is done.
    QCoro::Task<> createCheckpoint();
    QCoro::Task<std::optional<Recording>> createEmergencyBackup(QString filePath, QDateTime createdAt, double duration);

signals:
    void isRecordingChanged();
    void isPausedChanged();
    void recordingDurationChanged();
    void audioLevelsChanged();
    void recordingStartChanged();
    void currentRecordingIdChanged();
    void lastCheckpointDateChanged();
    void startErrorChanged();
    void interruptionErrorChanged();
    // A stop's save produced `record` (the recording, or an emergency copy);
    // sent before the stop's completion runs.
    void recordingSaved(const quorvel::Recording &record);
    // A stop's save has ended, after its completion ran.
    void saveEnded(quorvel::Recorder::SaveOutcome outcome);
    // A discarded recording's files are gone; `recordingId` is empty when
    // nothing was recording.
    void recordingDiscarded(const QString &recordingId);

private:
    // What the synchronous half of stop hands to the save task; the task
    // reads nothing else of the recorder, so a new recording may start meanwhile.
    struct SaveJob
    {
        QString filePath;
        QDateTime startDate;
        double capturedDuration = 0;
        QString recordId;
        StopCompletion completion;
    };

    // A recorder capturing into `filePath`, or none after a failed start.
    std::unique_ptr<AudioRecorder> startRecorder(const QString &filePath);
    void failStart(const QString &reason);
    AudioRecorder::FailureHandler failureHandlerFor(const QString &filePath);
    void handleFailure(const QString &filePath, const QString &reason);
    void stopAfterFailure(const QString &filePath);
    void tickDuration();
    void tickCheckpoint();
    ClockTimer *startTimer(std::chrono::milliseconds interval, void (Recorder::*tick)());
    void stopTimer(ClockTimer *&timer);
    void resetToIdle();

    // Runs `work` now, or once the running checkpoint copy has ended.
    void afterCheckpointCopy(std::function<void()> work);
    void finishCheckpointCopy();
    std::function<void()> saveStarter(SaveJob job);
    std::function<void()> discarder(QString filePath, QString recordingId);

    QCoro::Task<> saveRecording(SaveJob job);
    QCoro::Task<> saveAfterFailure(SaveJob job, QString error);
    void endSave(const SaveJob &job, const std::optional<Recording> &record, SaveOutcome outcome);

    void setIsRecording(bool value);
    void setIsPaused(bool value);
    void setRecordingDuration(double value);
    void setAudioLevels(QList<qreal> levels);
    void setRecordingStart(std::optional<QDateTime> value);
    void setCurrentRecordingId(std::optional<QString> value);
    void setLastCheckpointDate(std::optional<QDateTime> value);
    void setStartError(const QString &value);
    void setInterruptionError(const QString &value);

    AudioRecorderFactory m_recorderFactory;
    std::unique_ptr<AudioRecorder> m_recorder;
    bool m_isRecording = false;
    bool m_isPaused = false;
    double m_recordingDuration = 0;
    QList<qreal> m_audioLevels;
    std::optional<QDateTime> m_recordingStart;
    std::optional<QString> m_currentRecordingId;
    std::optional<QDateTime> m_lastCheckpointDate;
    QString m_startError;
    QString m_interruptionError;
    ClockTimer *m_durationTimer = nullptr;
    ClockTimer *m_meterTimer = nullptr;
    ClockTimer *m_checkpointTimer = nullptr;
    bool m_checkpointCopying = false;
    std::vector<std::function<void()>> m_afterCheckpointCopy;
};

} // namespace quorvel
