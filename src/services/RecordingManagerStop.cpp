// Stopping a recording: a synchronous half that returns the manager to idle
// at once, and a save task that turns the file into a record.

#include "RecordingManager.h"
#include "platform/system/OffThread.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace quorvel {

void RecordingManager::stopRecording(StopCompletion completion)
{
    stopTimer(m_checkpointTimer);
    setLastCheckpointDate(std::nullopt);
    const QString filePath = m_recorder ? m_recorder->filePath() : QString();
    const bool wasRecording = m_isRecording;
    const QDateTime startDate = m_recordingStart.value_or(Environment::current().clock().nowDateTime());
    const double capturedDuration = m_recordingDuration;
    waitForCheckpointCopy();
    if (m_recorder)
        m_recorder->stop(); // finalizes the file
    setIsRecording(false);
    setIsPaused(false);
    stopTimers();
    stopTimer(m_meterTimer);
    setAudioLevels(QList<qreal>(audioLevelCount, 0.0));

    if (!wasRecording || filePath.isEmpty()) {
        ConsoleLog::write(QStringLiteral("⚠️ No recording to save"));
        if (completion)
            completion(std::nullopt);
        return;
    }
    SaveJob job{filePath, startDate, capturedDuration,
                m_currentRecordingId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
                std::move(completion)};
    // The save task runs after this call returns, like any later event.
    QMetaObject::invokeMethod(
        this, [this, job = std::move(job)]() mutable { [[maybe_unused]] auto save = saveRecording(std::move(job)); },
        Qt::QueuedConnection);
    m_recorder.reset();
    setRecordingStart(std::nullopt);
    setCurrentRecordingId(std::nullopt);
    // This recording's own checkpoint stays until the save task is done with
    // it: it is the copy the save falls back on.
    removeCheckpoints(QFileInfo(filePath).fileName());
}

QCoro::Task<> RecordingManager::saveRecording(SaveJob job)
{
    QPointer<RecordingManager> self(this);
    std::optional<Recording> saved;
    QString failure;
    try {
        auto save = saveRecordedFile(job);
        saved = co_await save;
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        auto fallback = saveAfterFailure(job, failure);
        co_await fallback;
        co_return;
    }
    if (!saved) {
        if (job.completion)
            job.completion(std::nullopt);
        co_return;
    }
    QFile::remove(checkpointPath(saved->fileName));
    insertRecording(*saved);
    if (job.completion)
        job.completion(*saved);
    // The copy to the cloud drive folder joins here with the cloud drive layer.
    [[maybe_unused]] auto refresh = refreshRecordings(false, false);
}

QCoro::Task<std::optional<Recording>> RecordingManager::saveRecordedFile(const SaveJob &job)
{
    const QFileInfo file(job.filePath);
    const bool exists = file.exists();
    const qint64 size = exists ? file.size() : 0;
    ConsoleLog::write(QStringLiteral("📊 Recording file check - Exists: %1, Size: %2 bytes")
                          .arg(exists ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(size));
    if (!exists || size == 0) {
        ConsoleLog::write(QStringLiteral("❌ Recording file is missing or empty!"));
        const std::optional<QString> backup = recoverInterruptedRecordings(file.fileName());
        if (!backup) {
            ConsoleLog::write(QStringLiteral("❌ No backup found, recording may be lost"));
            co_return std::nullopt;
        }
        ConsoleLog::write(QStringLiteral("✅ Found backup recording, using that instead"));
        // An empty file is no recording: the backup takes its place.
        if (exists)
            FileManager::removeFile(job.filePath);
        FileManager::moveFile(*backup, job.filePath);
    }

    const QString path = job.filePath;
    auto durationLoad = runOffThread([path] { return AudioDecoder::fileDuration(path); });
    const double loadedDuration = co_await durationLoad;
    const QFileInfo saved(job.filePath);
    if (!saved.exists())
        throw AppError(QStringLiteral("RecordingManager"), -1,
                       QStringLiteral("The file %1 is no longer there").arg(saved.fileName()));

    Recording record;
    record.id = job.recordId;
    record.fileName = saved.fileName();
    record.createdAt = job.startDate;
    record.duration = loadedDuration > 0 ? loadedDuration : job.capturedDuration;
    record.fileSize = saved.size();
    co_return record;
}

QCoro::Task<> RecordingManager::saveAfterFailure(const SaveJob &job, QString error)
{
    ConsoleLog::write(QStringLiteral("❌ Error saving recording: ") + error);
    QPointer<RecordingManager> self(this);
    // The copy keeps the elapsed time and start of the recording: the manager
    // itself is idle by now.
    auto backup = createEmergencyBackup(job.filePath, job.startDate, job.capturedDuration);
    const std::optional<Recording> emergency = co_await backup;
    if (!self)
        co_return;
    if (emergency) {
        insertRecording(*emergency);
        [[maybe_unused]] auto reload = reloadLibrary();
    }
    if (job.completion)
        job.completion(emergency);
}

void RecordingManager::insertRecording(const Recording &record)
{
    QList<Recording> recordings = m_recordings;
    recordings.prepend(record);
    setRecordings(std::move(recordings));
}

} // namespace quorvel
