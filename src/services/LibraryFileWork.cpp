#include "LibraryFileWork.h"

#include "RecordingBackups.h"
#include "RecordingFiles.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr qint64 maxTitleBytes = 4096;

[[noreturn]] void fail(const QString &description)
{
    throw AppError(errorDomain::recordingManager, -1, description);
}

bool nameIsTaken(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    return QFileInfo::exists(path) || QFileInfo::exists(RecordingBackups::checkpointPath(path));
}

// Writes `id` as the new file `path`, the user's alone from its first byte,
// and syncs it; one a crash left there is replaced.
void writeIdFile(const QString &path, const QString &id)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const QByteArray bytes = id.toLatin1();
    const int descriptor =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    bool written = descriptor >= 0 && ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size()
                   && ::fdatasync(descriptor) == 0;
    const int error = errno;
    if (descriptor >= 0 && ::close(descriptor) != 0)
        written = false;
    if (!written) {
        ::unlink(name.constData());
        fail(QStringLiteral("The id of “%1” could not be stored: %2")
                 .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(error))));
    }
}

// Keeps the id of the recording just imported to `destination` in its id
// file; when that fails, the import fails and its file goes.
void storeImportedId(const QString &destination, const QString &idFile, const QString &id)
{
    try {
        writeIdFile(idFile, id);
    } catch (const AppError &) {
        QFile::remove(destination);
        throw;
    }
    // Lost in a power cut, the id file would leave the recording without its
    // chat room: the folder's new entries go to the disk too.
    try {
        RecordingFiles::syncFolder(QFileInfo(destination).path());
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ ") + error.description());
    }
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
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    try {
        record.duration = AudioDecoder::fileDuration(staging);
        FileManager::moveFile(staging, destination);
    } catch (const AppError &error) {
        QFile::remove(staging);
        fail(QStringLiteral("“%1” could not be imported: %2").arg(source.fileName(), error.description()));
    }
    // Only the import that moved its file to the name writes the name's id
    // file: the move never replaces, so a rival import of the same name has
    // failed by now.
    storeImportedId(destination, idFilePath(destination), record.id);
    record.fileName = name;
    record.createdAt = now;
    record.fileSize = QFileInfo(destination).size();
    return record;
}

QString LibraryFileWork::sideFilePath(const QString &audioPath, const char *prefix)
{
    const QFileInfo audio(audioPath);
    return audio.path() + QLatin1Char('/') + QLatin1String(prefix) + audio.fileName();
}

QString LibraryFileWork::idFilePath(const QString &audioPath)
{
    return sideFilePath(audioPath, idFilePrefix);
}

QString LibraryFileWork::titleFilePath(const QString &audioPath)
{
    return sideFilePath(audioPath, titleFilePrefix);
}

std::optional<QString> LibraryFileWork::storedTitleOf(const QString &audioPath)
{
    QFile titleFile(titleFilePath(audioPath));
    if (!titleFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bounded whatever the file holds: a title is a line, not a document.
    const QString title = QString::fromUtf8(titleFile.read(maxTitleBytes)).trimmed();
    return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
}

void LibraryFileWork::storeTitle(const QString &audioPath, const QString &title)
{
    RecordingFiles::replacePrivately(titleFilePath(audioPath), title.toUtf8());
}

QString LibraryFileWork::recordingIdOf(const QString &audioPath)
{
    QFile idFile(idFilePath(audioPath));
    if (idFile.open(QIODevice::ReadOnly)) {
        // A UUID's text is 36 characters; the read is bounded whatever the file holds.
        const QUuid id = QUuid::fromString(QLatin1String(idFile.read(64).trimmed()));
        if (!id.isNull())
            return id.toString(QUuid::WithoutBraces).toUpper();
    }
    return QFileInfo(audioPath).completeBaseName();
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
    QFile::remove(idFilePath(path));
    QFile::remove(titleFilePath(path));
}

} // namespace quorvel
