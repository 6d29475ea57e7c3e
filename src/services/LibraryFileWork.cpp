#include "LibraryFileWork.h"

#include "RecordingBackups.h"
#include "RecordingFiles.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvel {

namespace {

[[noreturn]] void fail(const QString &description)
{
    throw AppError(errorDomain::recordingManager, -1, description);
}

bool nameIsTaken(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    return QFileInfo::exists(path) || QFileInfo::exists(RecordingBackups::checkpointPath(path));
}

} // namespace

QString LibraryFileWork::uniqueFileName(const QString &fileName, const QString &folder)
{
    if (!nameIsTaken(folder, fileName))
        return fileName;
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int number = 2;; ++number) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(number) + extension;
        if (!nameIsTaken(folder, candidate))
            return candidate;
    }
}

Recording LibraryFileWork::importAudioFile(const QString &sourcePath, const QString &folder, const QDateTime &now)
{
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        fail(QStringLiteral("“%1” is not a file that can be imported.").arg(source.fileName()));
    if (!RecordingFiles::isAudioFileName(source.fileName()))
        fail(QStringLiteral("“%1” is not an .m4a, .mp3 or .wav audio file.").arg(source.fileName()));

    const QString name = uniqueFileName(source.fileName(), folder);
    const QString destination = folder + QLatin1Char('/') + name;
    const QString staging = folder + QStringLiteral("/.importing_") + name;
    QFile::remove(staging);
    try {
        RecordingFiles::copyPrivately(sourcePath, staging);
    } catch (const AppError &error) {
        fail(QStringLiteral("“%1” could not be copied: %2").arg(source.fileName(), error.description()));
    }
    Recording record;
    try {
        record.duration = AudioDecoder::fileDuration(staging);
        FileManager::moveFile(staging, destination);
    } catch (const AppError &error) {
        QFile::remove(staging);
        fail(QStringLiteral("“%1” could not be imported: %2").arg(source.fileName(), error.description()));
    }
    record.id = QFileInfo(name).completeBaseName();
    record.fileName = name;
    record.createdAt = now;
    record.fileSize = QFileInfo(destination).size();
    return record;
}

void LibraryFileWork::deleteRecordingFiles(const QString &fileName, const QString &folder)
{
    // The name comes from a record; only a plain name keeps the deletion
    // inside the recordings folder.
    if (!FileManager::isPlainFileName(fileName))
        fail(QStringLiteral("“%1” is not a file name in the recordings folder.").arg(fileName));
    const QString path = folder + QLatin1Char('/') + fileName;
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        if (error != ENOENT)
            fail(QStringLiteral("“%1” could not be deleted: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
    QFile::remove(RecordingBackups::checkpointPath(path));
}

} // namespace quorvel
