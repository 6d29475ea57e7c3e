#include "RecordingBackups.h"

#include "RecordingFiles.h"

#include "models/DoubleText.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvel {

namespace {

// A failed copy removes what it wrote; one cut short by a crash leaves this
// name, which the next removeCheckpoints takes away and recovery never reads.
const QString partialSuffix = QStringLiteral(".partial");

// The name a checkpoint is copied under until it is whole.
QString partialPath(const QString &checkpoint)
{
    const QFileInfo file(checkpoint);
    return file.path() + QLatin1Char('/') + RecordingFiles::fittingName(file.fileName() + partialSuffix);
}

} // namespace

QString RecordingBackups::checkpointPath(const QString &recordingPath)
{
    // Only a capture has checkpoints, and its name (its start time) is short;
    // a shortened name would keep recovery from finding its recording.
    const QFileInfo file(recordingPath);
    return file.path() + QLatin1Char('/')
        + RecordingFiles::fittingName(QLatin1String(checkpointPrefix) + file.fileName());
}

void RecordingBackups::writeCheckpoint(const QString &recordingPath, qint64 completeBytes)
{
    const QString checkpoint = checkpointPath(recordingPath);
    const QString partial = partialPath(checkpoint);
    RecordingFiles::syncFile(recordingPath);
    QFile::remove(partial);
    RecordingFiles::copyPrivately(recordingPath, partial, completeBytes);
    try {
        RecordingFiles::renameOver(partial, checkpoint);
    } catch (const AppError &) {
        QFile::remove(partial);
        throw;
    }
}

void RecordingBackups::retireCheckpoint(const QString &recordingPath)
{
    for (const QString &path : {checkpointPath(recordingPath), partialPath(checkpointPath(recordingPath))}) {
        if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
            continue;
        const int error = errno;
        throw AppError(errorDomain::fileManager, error,
                       QStringLiteral("Cannot remove the checkpoint of %1: %2")
                           .arg(QFileInfo(recordingPath).fileName(), QString::fromLocal8Bit(std::strerror(error))));
    }
}

void RecordingBackups::removeCheckpoints(const QString &folder, const QString &keptFileName)
{
    QStringList names;
    try {
        names = FileManager::listDirectory(folder, FileManager::HiddenFiles::Include);
    } catch (const AppError &) {
        return;
    }
    const QString kept = keptFileName.isEmpty()
        ? QString()
        : QFileInfo(checkpointPath(folder + QLatin1Char('/') + keptFileName)).fileName();
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String(checkpointPrefix)) || name == kept)
            continue;
        try {
            FileManager::removeFile(folder + QLatin1Char('/') + name);
        } catch (const AppError &) {
            // What cannot be deleted stays; the next stop tries again.
        }
    }
}

std::optional<QString> RecordingBackups::checkpointFor(const QString &folder, const QString &fileName)
{
    // Only a copy this app made of this very recording may take its place:
    // any other file (an imported "backup_..." file, another recording's
    // checkpoint) would be moved away from its owner.
    const QString checkpoint = checkpointPath(folder + QLatin1Char('/') + fileName);
    const QFileInfo info(checkpoint);
    if (info.isFile() && info.size() > 0)
        return checkpoint;
    return std::nullopt;
}

QStringList RecordingBackups::recoverFromCheckpoints(const QString &folder)
{
    QStringList names;
    try {
        names = FileManager::listDirectory(folder, FileManager::HiddenFiles::Include);
    } catch (const AppError &) {
        return {};
    }
    QStringList recovered;
    for (const QString &name : names) {
        const QString fileName = name.mid(qsizetype(qstrlen(checkpointPrefix)));
        // A partial copy is no checkpoint, and its "recording" no audio file.
        if (!name.startsWith(QLatin1String(checkpointPrefix)) || !RecordingFiles::isAudioFileName(fileName))
            continue;
        const QFileInfo checkpoint(folder + QLatin1Char('/') + name);
        const QFileInfo file(folder + QLatin1Char('/') + fileName);
        if (!checkpoint.isFile() || checkpoint.size() == 0 || (file.exists() && file.size() >= checkpoint.size()))
            continue;
        try {
            RecordingFiles::renameOver(checkpoint.filePath(), file.filePath());
            recovered.append(fileName);
            ConsoleLog::write(QStringLiteral("✅ Recovered %1 from its checkpoint").arg(fileName));
        } catch (const AppError &error) {
            ConsoleLog::write(QStringLiteral("❌ Could not recover %1: %2").arg(fileName, error.description()));
        }
    }
    return recovered;
}

std::optional<Recording> RecordingBackups::createEmergencyBackup(const QString &filePath, const QString &folder,
                                                                 double secondsSince1970, const QDateTime &createdAt,
                                                                 double duration)
{
    const QString name = QStringLiteral("emergency_") + doubleText(secondsSince1970) + QStringLiteral(".m4a");
    try {
        RecordingFiles::copyPrivately(filePath, folder + QLatin1Char('/') + name);
    } catch (const AppError &) {
        return std::nullopt;
    }
    try {
        RecordingFiles::syncFolder(folder);
    } catch (const AppError &) {
        // The copy is there and is listed like any file of the folder; only
        // its name might not survive a power cut.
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
    return record;
}

} // namespace quorvel
