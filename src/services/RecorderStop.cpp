// Stopping a recording: a synchronous half that returns the recorder to idle
// at once, and a save task that turns the file into a record off the main
// thread. A recording that fails part-way takes the same road.

#include "Recorder.h"

#include "RecordingBackups.h"
#include "RecordingFiles.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OffThread.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace quorvel {

namespace {

struct RecordedFile
{
    QString filePath;
    QDateTime startDate;
    double capturedDuration = 0;
    QString recordId;
};

// Protection and syncing are worth a line when they fail, never the save.
template<typename Step>
void tryStep(Step step)
{
    try {
        step();
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ ") + error.description());
    }
}

// The record of a stopped recording's file; none when the file and its
// checkpoint are both lost. Throws when the file cannot be read. Runs off
// the main thread.
std::optional<Recording> saveRecordedFile(const RecordedFile &job)
{
    const QFileInfo file(job.filePath);
    const QString folder = file.path();
    // This recording's own checkpoint stays until the save is done with it:
    // it is the copy the save falls back on.
    RecordingBackups::removeCheckpoints(folder, file.fileName());
    const bool exists = file.exists();
    const qint64 size = exists ? file.size() : 0;
    ConsoleLog::write(QStringLiteral("📊 Recording file check - Exists: %1, Size: %2 bytes")
                          .arg(exists ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(size));
    if (!exists || size == 0) {
        ConsoleLog::write(QStringLiteral("❌ Recording file is missing or empty!"));
        const std::optional<QString> backup = RecordingBackups::checkpointFor(folder, file.fileName());
        if (!backup) {
            ConsoleLog::write(QStringLiteral("❌ No backup found, recording may be lost"));
            return std::nullopt;
        }
        ConsoleLog::write(QStringLiteral("✅ Found backup recording, using that instead"));
        RecordingFiles::renameOver(*backup, job.filePath);
    }
    tryStep([&] { RecordingFiles::restrictToOwner(job.filePath); });
    tryStep([&] { RecordingFiles::syncFile(job.filePath); });

    const double loadedDuration = AudioDecoder::fileDuration(job.filePath);
    const QFileInfo saved(job.filePath);
    if (!saved.exists())
        throw AppError(errorDomain::recordingManager, -1,
                       QStringLiteral("The file %1 is no longer there").arg(saved.fileName()));
    Recording record;
    record.id = job.recordId;
    record.fileName = saved.fileName();
    record.createdAt = job.startDate;
    record.duration = loadedDuration > 0 ? loadedDuration : job.capturedDuration;
    record.fileSize = saved.size();
    QFile::remove(RecordingBackups::checkpointPath(job.filePath));
    return record;
}

auto saveJob(RecordedFile file)
{
    return [file] { return saveRecordedFile(file); };
}

auto emergencyJob(QString filePath, QString folder, double seconds, QDateTime createdAt, double duration)
{
    return [filePath, folder, seconds, createdAt, duration] {
        return RecordingBackups::createEmergencyBackup(filePath, folder, seconds, createdAt, duration);
    };
}

} // namespace

void Recorder::stopRecording(StopCompletion completion)
{
    stopTimer(m_checkpointTimer);
    setLastCheckpointDate(std::nullopt);
    const std::unique_ptr<AudioRecorder> recorder = std::move(m_recorder);
    const QString filePath = recorder ? recorder->filePath() : QString();
    const bool wasRecording = m_isRecording;
    const QDateTime startDate = m_recordingStart.value_or(Environment::current().clock().nowDateTime());
    const double capturedDuration = m_recordingDuration;
    if (recorder)
        recorder->stop(); // finalizes the file
    resetToIdle();

    if (!wasRecording || filePath.isEmpty()) {
        ConsoleLog::write(QStringLiteral("⚠️ No recording to save"));
        if (completion)
            completion(std::nullopt);
        return;
    }
    SaveJob job{filePath, startDate, capturedDuration,
                m_currentRecordingId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
                std::move(completion)};
    setRecordingStart(std::nullopt);
    setCurrentRecordingId(std::nullopt);
    afterCheckpointCopy(saveStarter(std::move(job)));
}

std::function<void()> Recorder::saveStarter(SaveJob job)
{
    // The save suspends at its first file operation, so its completion runs
    // after stopRecording has returned.
    return [this, job = std::move(job)] { detached(saveRecording(job), QStringLiteral("Saving the recording")); };
}

QCoro::Task<> Recorder::saveRecording(SaveJob job)
{
    QPointer<Recorder> self(this);
    std::optional<Recording> saved;
    QString failure;
    try {
        auto saving = runOffThread(saveJob({job.filePath, job.startDate, job.capturedDuration, job.recordId}));
        saved = co_await saving;
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        auto fallback = saveAfterFailure(std::move(job), failure);
        co_await fallback;
        co_return;
    }
    endSave(job, saved, saved ? SaveOutcome::Saved : SaveOutcome::Lost);
}

QCoro::Task<> Recorder::saveAfterFailure(SaveJob job, QString error)
{
    ConsoleLog::write(QStringLiteral("❌ Error saving recording: ") + error);
    QPointer<Recorder> self(this);
    // The copy keeps the elapsed time and start of the recording: the
    // recorder itself is idle by now.
    auto backup = createEmergencyBackup(job.filePath, job.startDate, job.capturedDuration);
    const std::optional<Recording> emergency = co_await backup;
    if (!self)
        co_return;
    endSave(job, emergency, emergency ? SaveOutcome::EmergencyCopy : SaveOutcome::Lost);
}

void Recorder::endSave(const SaveJob &job, const std::optional<Recording> &record, SaveOutcome outcome)
{
    if (record)
        emit recordingSaved(*record);
    if (job.completion)
        job.completion(record);
    emit saveEnded(outcome);
}

QCoro::Task<std::optional<Recording>> Recorder::createEmergencyBackup(QString filePath, QDateTime createdAt,
                                                                      double duration)
{
    auto copy = runOffThread(emergencyJob(filePath, RecordingFiles::folder(),
                                          Environment::current().clock().secondsSince1970(), createdAt, duration));
    std::optional<Recording> record = co_await copy;
    co_return record;
}

AudioRecorder::FailureHandler Recorder::failureHandlerFor(const QString &filePath)
{
    return [self = QPointer<Recorder>(this), filePath](const QString &reason) {
        if (self)
            self->handleFailure(filePath, reason);
    };
}

void Recorder::handleFailure(const QString &filePath, const QString &reason)
{
    if (!m_recorder || m_recorder->filePath() != filePath)
        return;
    ConsoleLog::write(QStringLiteral("❌ Recording stopped: ") + reason);
    setInterruptionError(reason);
    // The recorder may be telling from inside one of its own calls: it is
    // stopped and destroyed once that call has returned.
    QMetaObject::invokeMethod(
        this, [this, filePath] { stopAfterFailure(filePath); }, Qt::QueuedConnection);
}

void Recorder::stopAfterFailure(const QString &filePath)
{
    // A stop by the user in between has saved it already.
    if (m_recorder && m_recorder->filePath() == filePath)
        stopRecording();
}

} // namespace quorvel
