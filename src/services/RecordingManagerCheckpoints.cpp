// Checkpoint copies while a recording runs, the backup a stop falls back on,
// and the emergency copy made when saving fails.

#include "RecordingManager.h"
#include "models/DoubleText.h"
#include "platform/system/OffThread.h"

#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace quorvel {

namespace {

// The copy behind a checkpoint; returns the error text, empty on success.
QString copyCheckpoint(const QString &source, const QString &target, qint64 completeBytes)
{
    try {
        if (QFileInfo::exists(target))
            FileManager::removeFile(target);
    } catch (const AppError &) {
        // The copy below reports the file that is in the way.
    }
    try {
        FileManager::copyFile(source, target, completeBytes);
        return {};
    } catch (const AppError &error) {
        return error.description();
    }
}

// The default text form of a date: UTC with the offset, e.g. "2026-01-05 09:00:30 +0000".
QString logDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

QString RecordingManager::checkpointPath(const QString &fileName) const
{
    return recordingsFolder() + QLatin1Char('/') + QLatin1String(checkpointPrefix) + fileName;
}

QCoro::Task<> RecordingManager::createCheckpoint()
{
    // One copy at a time; the recorder keeps recording during the copy, which
    // takes only the part of the file that is complete.
    if (!m_recorder || m_checkpointCopy.isRunning())
        co_return;
    const QString source = m_recorder->filePath();
    m_checkpointCopy = QtConcurrent::run(copyCheckpoint, source, checkpointPath(QFileInfo(source).fileName()),
                                         m_recorder->completeFileSize());
    const QFuture<QString> copy = m_checkpointCopy;
    QPointer<RecordingManager> self(this);
    const QString error = co_await copy;
    // A recording stopped meanwhile has cleared its checkpoint state.
    if (!self || !m_recorder || m_recorder->filePath() != source)
        co_return;
    if (!error.isEmpty()) {
        ConsoleLog::write(QStringLiteral("❌ Failed to create checkpoint: ") + error);
        co_return;
    }
    const QDateTime now = Environment::current().clock().nowDateTime();
    setLastCheckpointDate(now);
    ConsoleLog::write(QStringLiteral("✅ Recording checkpoint created at ") + logDate(now));
}

void RecordingManager::waitForCheckpointCopy()
{
    m_checkpointCopy.waitForFinished();
}

void RecordingManager::removeCheckpoints(const QString &keptFileName) const
{
    QStringList names;
    try {
        names = FileManager::listDirectory(recordingsFolder(), FileManager::HiddenFiles::Include);
    } catch (const AppError &) {
        return;
    }
    const QString kept = keptFileName.isEmpty() ? QString() : QLatin1String(checkpointPrefix) + keptFileName;
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String(checkpointPrefix)) || name == kept)
            continue;
        try {
            FileManager::removeFile(recordingsFolder() + QLatin1Char('/') + name);
        } catch (const AppError &) {
            // What cannot be deleted stays; the next stop tries again.
        }
    }
}

std::optional<QString> RecordingManager::recoverInterruptedRecordings(const QString &fileName) const
{
    // Only a copy this app made of this very recording may take its place:
    // any other file (an imported "backup_..." file, another recording's
    // checkpoint) would be moved away from its owner.
    const QString checkpoint = checkpointPath(fileName);
    const QFileInfo info(checkpoint);
    if (info.isFile() && info.size() > 0)
        return checkpoint;
    return std::nullopt;
}

QCoro::Task<std::optional<Recording>> RecordingManager::createEmergencyBackup(QString filePath, QDateTime createdAt,
                                                                              double duration)
{
    const QString name = QStringLiteral("emergency_")
                         + doubleText(Environment::current().clock().secondsSince1970())
                         + QStringLiteral(".m4a");
    const QString destination = recordingsFolder() + QLatin1Char('/') + name;
    try {
        auto copy = runOffThread([filePath, destination] { FileManager::copyFile(filePath, destination); });
        co_await copy;
    } catch (const AppError &) {
        co_return std::nullopt;
    }
    Recording record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    record.fileName = name;
    record.createdAt = createdAt;
    record.duration = duration;
    record.fileSize = 0;
    record.lessonTitle = QStringLiteral("Emergency backup");
    record.tags = {QStringLiteral("emergency"), QStringLiteral("recovered")};
    record.notes = QStringLiteral("This recording was recovered after an interruption.");
    co_return record;
}

} // namespace quorvel
