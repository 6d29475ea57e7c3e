// Starting, pausing, resuming and discarding a recording; the duration and
// level-meter timers.

#include "AudioManager.h"
#include "models/DoubleText.h"
#include "RecordingManager.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace quorvel {

void RecordingManager::startRecording()
{
    // One recording at a time: a second start would orphan the running
    // recorder and its timers.
    if (m_isRecording)
        return;
    // The start time serves as the id and names the file: an id of 1700000000.25 records into
    // 1700000000.25.m4a.
    const Clock &clock = Environment::current().clock();
    const QString id = doubleText(clock.secondsSince1970());
    setCurrentRecordingId(id);
    // Cleared before the recorder starts, since startRecorder may set a new reason that a later
    // clear would wipe out.
    setStartError({});
    m_recorder = startRecorder(recordingsFolder() + QLatin1Char('/') + id + QStringLiteral(".m4a"));
    if (!m_recorder)
        return;

    // Published only once the recorder runs, so a failed start never shows as a recording.
    setIsRecording(true);
    setIsPaused(false);
    setRecordingStart(clock.nowDateTime());
    m_durationTimer = startTimer(durationInterval, &RecordingManager::tickDuration);
    stopTimer(m_meterTimer);
    m_meterTimer = startTimer(meterInterval, &RecordingManager::updateAudioLevels);
    m_checkpointTimer = startTimer(checkpointInterval, &RecordingManager::tickCheckpoint);
}

// Returns null after failStart has stored the reason, so the caller only has to leave. An
// exception other than AppError passes through.
std::unique_ptr<AudioRecorder> RecordingManager::startRecorder(const QString &filePath)
{
    const RecordingSettings settings = AudioManager::shared().recordingSettings();
    std::unique_ptr<AudioRecorder> recorder;
    try {
        recorder = m_recorderFactory(filePath, settings);
    } catch (const AppError &error) {
        failStart(error.description());
        return nullptr;
    }
    recorder->setMeteringEnabled(true);
    if (!recorder->record()) {
        // A recorder that captures nothing must not look like a recording.
        const QString reason = recorder->errorString();
        // The reason was copied first because the recorder is destroyed here. It lets go of its
        // file before the removal, as some systems refuse to delete an open file.
        recorder->stop();
        recorder.reset();
        QFile::remove(filePath);
        failStart(reason);
        return nullptr;
    }
    return recorder;
}

void RecordingManager::failStart(const QString &reason)
{
    ConsoleLog::write(QStringLiteral("Recording failed: ") + reason);
    setStartError(reason);
}

void RecordingManager::pauseRecording()
{
    if (!m_isRecording || m_isPaused)
        return;
    m_recorder->pause();
    setIsPaused(true);
    // The last duration and levels stay on show. The checkpoint timer keeps running, and
    // tickCheckpoint skips its work while paused.
    stopTimer(m_durationTimer);
    stopTimer(m_meterTimer);
}

void RecordingManager::resumeRecording()
{
    // Only a paused recording resumes; otherwise a second duration timer would
    // run beside the first.
    if (!m_isRecording || !m_isPaused)
        return;
    m_recorder->record();
    setIsPaused(false);
    m_durationTimer = startTimer(durationInterval, &RecordingManager::tickDuration);
    stopTimer(m_meterTimer);
    m_meterTimer = startTimer(meterInterval, &RecordingManager::updateAudioLevels);
}

// Also runs without a recorder: the state is reset and the file removal is skipped, as the path is
// then empty.
void RecordingManager::discardRecording()
{
    const QString filePath = m_recorder ? m_recorder->filePath() : QString();
    // A checkpoint copy still being written could otherwise reappear after its removal below.
    waitForCheckpointCopy();
    if (m_recorder)
        m_recorder->stop();
    setIsRecording(false);
    setIsPaused(false);
    // Stops the duration timer alone, so the other two are stopped separately.
    stopTimers();
    stopTimer(m_meterTimer);
    stopTimer(m_checkpointTimer);
    setAudioLevels(QList<qreal>(audioLevelCount, 0.0));
    m_recorder.reset();
    setRecordingStart(std::nullopt);
    if (m_currentRecordingId) {
        deleteSessionPhotos(*m_currentRecordingId);
        setCurrentRecordingId(std::nullopt);
    }
    // A discarded recording is gone: left in the folder, the next scan of the
    // library would bring it back.
    if (!filePath.isEmpty()) {
        QFile::remove(filePath);
        QFile::remove(checkpointPath(QFileInfo(filePath).fileName()));
    }
    // QCoro tasks start at the call, so dropping the task only means that nobody waits for it. The
    // files must be gone by now, or the scan would list them.
    [[maybe_unused]] auto refresh = refreshRecordings(false, false);
}

void RecordingManager::stopTimers()
{
    stopTimer(m_durationTimer);
    setRecordingDuration(0);
}

void RecordingManager::tickDuration()
{
    if (!m_recordingStart)
        return;
    const QDateTime now = Environment::current().clock().nowDateTime();
    // Measured from the start time, not by counting ticks, so late ticks add no error: 2500 ms
    // after the start gives 2.5.
    setRecordingDuration(double(m_recordingStart->msecsTo(now)) / 1000.0);
}

void RecordingManager::tickCheckpoint()
{
    if (m_isRecording && !m_isPaused) {
        [[maybe_unused]] auto checkpoint = createCheckpoint();
    }
}

void RecordingManager::updateAudioLevels()
{
    if (!m_recorder || !m_recorder->isRecording())
        return;
    m_recorder->updateMeters();
    QList<qreal> levels = m_audioLevels;
    // Dropping the oldest level for each new one keeps the length fixed. The list must not be
    // empty here.
    levels.removeFirst();
    levels.append(levelForPower(m_recorder->averagePower(0)));
    setAudioLevels(std::move(levels));
}

double RecordingManager::levelForPower(float averagePower)
{
    constexpr double floor = -55.0;
    // NaN fails every comparison and would pass through std::max into the result, so it is caught
    // first.
    if (std::isnan(averagePower))
        return 0.0;
    if (averagePower > 0)
        return 1.0;
    // Maps -55...0 evenly onto 0...1: -55 and below give 0, -27.5 gives 0.5 and -11 gives 0.8.
    return (std::max(double(averagePower), floor) - floor) / -floor;
}

} // namespace quorvel
