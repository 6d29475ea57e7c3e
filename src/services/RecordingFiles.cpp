/*
 * Names, dates, protects, copies and flushes the files of the recordings folder, mostly through
 * POSIX calls whose errno values `fail` turns into AppError. The methods keep no state between
 * calls and build on each other: copyPrivately restricts and flushes what it copied, and
 * renameOver flushes the folder after the rename. Copying to a temporary name and then calling
 * renameOver therefore replaces a file so that its content is on the disk before its name changes.
 * fittingName and fitted keep such derived names within the length limit.
 */
#include "RecordingFiles.h"

#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/WholeFileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr mode_t ownerOnlyFile = S_IRUSR | S_IWUSR;

// How far, in seconds, a recorder's name may lie after its file's own
// times: the file system's clock is coarser than the one that names it.
constexpr qint64 nameAfterFileAllowance = 60;

[[noreturn]] void fail(int error, const QString &what, const QString &path)
{
    // The code arrives as an argument because building the text here may change errno.
    throw AppError(errorDomain::fileManager, error,
                   QStringLiteral("%1 %2: %3")
                       .arg(what, QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(error))));
}

// Opens `path` for `sync`, syncs it and closes it; returns 0 or the errno value.
int syncPath(const QString &path, int flags, int (*sync)(int))
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is saved before close, which may overwrite it; a close error counts only when the sync
    // succeeded.
    int error = sync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// The longest file name Linux file systems take, in bytes of the name as
// stored (QFile::encodeName).
constexpr qsizetype maxNameBytes = NAME_MAX;

qsizetype nameBytes(const QString &name)
{
    // Bytes, not characters: 200 letters "é" are 400 bytes in UTF-8 and too long, while 200 ASCII
    // letters fit.
    return QFile::encodeName(name).size();
}

} // namespace

QString RecordingFiles::fittingName(const QString &name)
{
    if (nameBytes(name) <= maxNameBytes)
        return name;
    // The hash covers the whole name, so two long names with the same head stay apart. The tail
    // takes 17 bytes, which leaves 238 for the head: 300 ASCII letters become 238 + 17 = 255. Such
    // a result fits, so a second pass returns it unchanged.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return fitted(name, QLatin1Char('~') + QString::fromLatin1(hash.toHex().left(16)));
}

QString RecordingFiles::fitted(const QString &head, const QString &tail)
{
    QString cut = head;
    const qsizetype room = maxNameBytes - nameBytes(tail);
    // chop removes one UTF-16 unit, which can split a pair; the surrogate test then drops the
    // orphaned first half too. A tail longer than the limit makes `room` negative and empties the
    // head, so callers must pass a tail that fits by itself.
    while (!cut.isEmpty() && (nameBytes(cut) > room || cut.back().isHighSurrogate()))
        cut.chop(1);
    return cut + tail;
}

QString RecordingFiles::folder()
{
    return Environment::current().paths().documentsFolder() + QLatin1Char('/') + QLatin1String(folderName);
}

QString RecordingFiles::pathOf(const QString &fileName)
{
    return folder() + QLatin1Char('/') + fileName;
}

void RecordingFiles::createFolder()
{
    const std::filesystem::path path = folder().toStdString();
    std::error_code error;
    // An existing folder is no error here, so the permissions below are set on it as well. Both
    // calls report through `error` instead of throwing.
    std::filesystem::create_directories(path, error);
    if (!error)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
    if (error)
        ConsoleLog::write(QStringLiteral("Error creating recordings directory or metadata file: ")
                          + QString::fromStdString(error.message()));
}

bool RecordingFiles::isAudioFileName(const QString &name)
{
    static const QSet<QString> extensions = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a")};
    // Only the part after the last dot counts: "a.b.M4A" passes, and a name ending in
    // ".m4a.partial" does not.
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

std::optional<QDateTime> RecordingFiles::recordedAt(const QString &path)
{
    // The recorder's names only: ten digits of seconds and a fraction.
    static const QRegularExpression recorderName(QStringLiteral("^[0-9]{10}\\.[0-9]+$"));
    // Cuts only the last extension: "1797527820.25.m4a" gives "1797527820.25", where baseName
    // would stop at the first dot.
    const QString base = QFileInfo(path).completeBaseName();
    const std::optional<QDateTime> created = FileManager::creationDate(path);
    if (!recorderName.match(base).hasMatch())
        return created;
    // Rounding rather than truncating keeps a binary fraction just below the value from losing a
    // millisecond: 1797527820.25 becomes 1797527820250.
    const QDateTime named = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(base.toDouble() * 1000)), Qt::UTC);
    // Anyone can name a file like the recorder does: a recording cannot
    // have started after its file was made, so a later name is no date.
    if (created && named > created->addSecs(nameAfterFileAllowance))
        return created;
    // Also reached when the file has no readable creation date; the name then counts unchecked.
    return named;
}

bool RecordingFiles::isVideoFileName(const QString &name)
{
    static const QSet<QString> extensions = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"),
                                             QStringLiteral("webm")};
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

void RecordingFiles::removeAbandonedCopies(const QString &folder, const QString &prefix, const QDateTime &startedAt)
{
    const QDir listing(folder);
    // The prefix becomes part of a wildcard pattern, so it must hold no wildcard characters
    // itself.
    const QStringList copies = listing.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &name : copies) {
        const QString id = QFileInfo(name.mid(prefix.size())).completeBaseName();
        const QFileInfo file(listing.filePath(name));
        // Both tests must pass before a file is deleted: the rest of its name parses as a UUID,
        // and it was last written strictly before `startedAt`.
        if (QUuid::fromString(id).isNull() || file.lastModified() >= startedAt)
            continue;
        if (QFile::remove(file.filePath()))
            ConsoleLog::write(QStringLiteral("🧹 Removed what an interrupted import left: ") + name);
    }
}

void RecordingFiles::restrictToOwner(const QString &path)
{
    // chmod sets the mode exactly; the umask applies only when a file is created.
    if (::chmod(QFile::encodeName(path).constData(), ownerOnlyFile) != 0)
        fail(errno, QStringLiteral("Cannot protect"), path);
}

void RecordingFiles::keepDate(const QString &path, const QDateTime &date)
{
    const qint64 msecs = date.toMSecsSinceEpoch();
    // The first entry is the access time, left alone by UTIME_OMIT. The second splits the
    // milliseconds: 1797527820250 becomes 1797527820 s and 250000000 ns. Dates are expected from
    // 1970 on, so the remainder is not negative.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(msecs / 1000), long(msecs % 1000) * 1000000}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, QStringLiteral("Cannot date"), path);
}

void RecordingFiles::syncFile(const QString &path)
{
    // fdatasync flushes the data and the size needed to read it back, but may leave out the file's
    // times.
    if (const int error = syncPath(path, O_RDONLY, &::fdatasync))
        fail(error, QStringLiteral("Cannot flush"), path);
}

void RecordingFiles::syncFolder(const QString &folder)
{
    if (const int error = syncPath(folder, O_RDONLY | O_DIRECTORY, &::fsync))
        fail(error, QStringLiteral("Cannot flush"), folder);
}

void RecordingFiles::renameOver(const QString &from, const QString &to)
{
    // Both paths must lie on one file system, or rename fails. It does not flush the content of
    // `from`, so a caller that needs it to survive a power cut syncs it first, as copyPrivately
    // does.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(errno, QStringLiteral("Cannot replace"), to);
    // The new file is in place by now: a folder that cannot be flushed is
    // worth a line, but is no failure of the replacement.
    try {
        syncFolder(QFileInfo(to).path());
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ ") + error.description());
    }
}

void RecordingFiles::replacePrivately(const QString &path, const QByteArray &bytes)
{
    try {
        WholeFileWriter::writeFile(path, bytes, WholeFileWriter::Access::ownerOnly);
    } catch (const AppError &error) {
        // Keeps the writer's error code but words the message around the target's name.
        fail(error.code(), QStringLiteral("Cannot write"), path);
    }
}

void RecordingFiles::copyPrivately(const QString &source, const QString &target, qint64 maxBytes,
                                   const std::atomic_bool *stop)
{
    // Outside the try, so the unlink below runs only once copyFile has returned normally; an error
    // of the copy itself passes straight to the caller.
    FileManager::copyFile(source, target, maxBytes, stop);
    try {
        restrictToOwner(target);
        syncFile(target);
    } catch (const AppError &) {
        ::unlink(QFile::encodeName(target).constData());
        // Rethrows the first error; the outcome of the unlink does not replace it.
        throw;
    }
}

} // namespace quorvel
