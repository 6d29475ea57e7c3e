#include "FileManager.h"

#include "HeldFile.h"
#include "OpenFolder.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

[[noreturn]] void fail(int error, const QString &what)
{
    throw AppError(errorDomain::fileManager, error,
                   QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

QString copyDescription(const QString &source, const QString &target)
{
    return QStringLiteral("Cannot copy %1 to %2").arg(QFileInfo(source).fileName(), QFileInfo(target).fileName());
}

QString moveDescription(const QString &source, const QString &target)
{
    return QStringLiteral("Cannot move %1 to %2").arg(QFileInfo(source).fileName(), QFileInfo(target).fileName());
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports the error close() found (delayed write errors).
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Writes all of `data`; returns 0 or the errno value.
int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= size_t(written);
    }
    return 0;
}

// Copies up to `maxBytes` (all when negative) unless `stop` is set; returns
// 0 or the errno value (ECANCELED once stopped).
int copyContents(int from, int to, qint64 maxBytes, const std::atomic_bool *stop)
{
    std::vector<char> buffer(256 * 1024);
    qint64 left = maxBytes;
    while (left != 0) {
        if (stop && stop->load())
            return ECANCELED;
        const size_t wanted = left < 0 ? buffer.size() : size_t(std::min<qint64>(left, qint64(buffer.size())));
        const ssize_t got = ::read(from, buffer.data(), wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        if (int error = writeAll(to, buffer.data(), size_t(got)))
            return error;
        if (left > 0)
            left -= got;
    }
    return 0;
}

// A private copy is the user's alone whatever the umask and keeps its
// original's times (so it is dated by the recording, not by the copy);
// returns 0 or the errno value.
int finishPrivateCopy(int fd, const struct stat &source, bool flush)
{
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::futimens(fd, times) != 0 || (flush && ::fdatasync(fd) != 0))
        return errno;
    return 0;
}

// Opens `path` (relative to the folder `dir`, or AT_FDCWD) for reading;
// with `noLinks` never through a link. Never blocks: a FIFO, even one a
// link leads to, would otherwise wait for a writer, and the import and the
// program's end with it. Only a regular file passes. Returns the
// descriptor, or -1 with errno set (EINVAL for anything but a regular file).
int openRegular(int dir, const QByteArray &path, bool noLinks, struct stat &status)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noLinks ? O_NOFOLLOW : 0);
    FileDescriptor fd(::openat(dir, path.constData(), flags));
    if (!fd.isValid())
        return -1;
    int error = ::fstat(fd.get(), &status) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(status.st_mode))
        error = EINVAL;
    if (error == 0)
        return fd.release();
    fd.close();
    errno = error;
    return -1;
}

enum class CopyRules { plain, regularPrivate, regularPrivateFlushed };

// The copy of copyFile and copyRegularFilePrivately, each path relative
// to its folder's descriptor (or AT_FDCWD): O_EXCL makes the existence
// check and the creation one step, and refuses a link at the target as well.
void copyWith(int sourceDir, const QString &source, int targetDir, const QString &target, qint64 maxBytes,
              CopyRules rules, const std::atomic_bool *stop = nullptr)
{
    const bool strict = rules != CopyRules::plain;
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat sourceStatus = {};
    FileDescriptor from(openRegular(sourceDir, QFile::encodeName(source), strict, sourceStatus));
    if (!from.isValid() && errno == EINVAL)
        throw AppError(errorDomain::fileManager, EINVAL,
                       QStringLiteral("%1: it is not a regular file (a pipe, device, socket or folder)")
                           .arg(copyDescription(source, target)));
    if (!from.isValid())
        fail(errno, copyDescription(source, target));
    const mode_t mode = strict ? (S_IRUSR | S_IWUSR) : (sourceStatus.st_mode & 0777);
    FileDescriptor to(
        ::openat(targetDir, targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!to.isValid())
        fail(errno, copyDescription(source, target));
    int error = copyContents(from.get(), to.get(), maxBytes, stop);
    if (strict && error == 0)
        error = finishPrivateCopy(to.get(), sourceStatus, rules == CopyRules::regularPrivateFlushed);
    if (const int closeError = to.close(); error == 0)
        error = closeError;
    if (error != 0) {
        ::unlinkat(targetDir, targetPath.constData(), 0);
        fail(error, copyDescription(source, target));
    }
}

CopyRules privateRules(FileManager::Flush flush)
{
    return flush == FileManager::Flush::Now ? CopyRules::regularPrivateFlushed : CopyRules::regularPrivate;
}

// Gives `source` the new name `target` without replacing anything there;
// returns 0 or the errno value.
int renameNoReplace(int sourceDir, const QByteArray &source, int targetDir, const QByteArray &target)
{
    if (::renameat2(sourceDir, source.constData(), targetDir, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
    // No RENAME_NOREPLACE here: link() fails on an existing name as well.
    if (::linkat(sourceDir, source.constData(), targetDir, target.constData(), 0) != 0)
        return errno;
    ::unlinkat(sourceDir, source.constData(), 0);
    return 0;
}

// The move of moveFile, each path relative to its folder's descriptor (or
// AT_FDCWD); where no rename can do it, a copy by `copyRules`.
void moveAt(int sourceDir, const QString &source, int targetDir, const QString &target, CopyRules copyRules)
{
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray targetPath = QFile::encodeName(target);
    int error = renameNoReplace(sourceDir, sourcePath, targetDir, targetPath);
    if (error == 0)
        return;
    if (error != EXDEV && error != EPERM)
        fail(error, moveDescription(source, target));
    // Another file system, or one without hard links: copy, then remove.
    copyWith(sourceDir, source, targetDir, target, -1, copyRules);
    if (::unlinkat(sourceDir, sourcePath.constData(), 0) != 0) {
        error = errno;
        ::unlinkat(targetDir, targetPath.constData(), 0);
        fail(error, moveDescription(source, target));
    }
}

bool createEmptyAt(int dir, const QString &path)
{
    FileDescriptor fd(::openat(dir, QFile::encodeName(path).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.isValid())
        return true;
    if (errno == EEXIST)
        return false;
    fail(errno, QStringLiteral("Cannot create %1").arg(QFileInfo(path).fileName()));
}

// The entry itself, never what a link there leads to; none when absent.
std::optional<struct stat> entryStatus(int dir, const QString &path)
{
    struct stat status = {};
    if (::fstatat(dir, QFile::encodeName(path).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

std::optional<FileManager::RegularFile> regularFileAt(int dir, const QString &path)
{
    const std::optional<struct stat> status = entryStatus(dir, path);
    if (!status || !S_ISREG(status->st_mode))
        return std::nullopt;
    const qint64 modified = qint64(status->st_mtim.tv_sec) * 1000 + status->st_mtim.tv_nsec / 1000000;
    return FileManager::RegularFile{qint64(status->st_size), QDateTime::fromMSecsSinceEpoch(modified, Qt::UTC)};
}

std::optional<QByteArray> regularFileHashAt(int dir, const QString &path)
{
    struct stat status = {};
    FileDescriptor fd(openRegular(dir, QFile::encodeName(path), true, status));
    if (!fd.isValid())
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return hash.result();
        hash.addData(QByteArrayView(buffer.data(), got));
    }
}

void removeAt(int dir, const QString &path)
{
    if (::unlinkat(dir, QFile::encodeName(path).constData(), 0) != 0)
        fail(errno, QStringLiteral("Cannot remove %1").arg(QFileInfo(path).fileName()));
}

// A name from a folder's own listing or a record, checked before it is
// used relative to an open folder: a "/" in it would reach elsewhere.
const QString &entryIn(const OpenFolder &folder, const QString &name)
{
    if (!FileManager::isPlainFileName(name))
        fail(EINVAL, QStringLiteral("Not a name in %1: %2").arg(folder.path(), name));
    return name;
}

} // namespace

void FileManager::copyFile(const QString &source, const QString &target, qint64 maxBytes, const std::atomic_bool *stop)
{
    copyWith(AT_FDCWD, source, AT_FDCWD, target, maxBytes, CopyRules::plain, stop);
}

void FileManager::copyRegularFilePrivately(const OpenFolder &from, const QString &source, const OpenFolder &to,
                                           const QString &target, Flush flush)
{
    copyWith(from.descriptor(), entryIn(from, source), to.descriptor(), entryIn(to, target), -1, privateRules(flush));
}

void FileManager::moveFile(const QString &source, const QString &target)
{
    moveAt(AT_FDCWD, source, AT_FDCWD, target, CopyRules::plain);
}

void FileManager::moveFile(const OpenFolder &folder, const QString &source, const QString &target)
{
    // Others can swap the source for a link meanwhile: a copy never follows one.
    moveAt(folder.descriptor(), entryIn(folder, source), folder.descriptor(), entryIn(folder, target),
           CopyRules::regularPrivateFlushed);
}

void FileManager::replaceFile(const OpenFolder &folder, const QString &source, const QString &target)
{
    if (::renameat(folder.descriptor(), QFile::encodeName(entryIn(folder, source)).constData(), folder.descriptor(),
                   QFile::encodeName(entryIn(folder, target)).constData())
        != 0)
        fail(errno, QStringLiteral("Cannot replace %1").arg(target));
    folder.flushEntries();
}

void FileManager::removeFile(const QString &path)
{
    removeAt(AT_FDCWD, path);
}

void FileManager::removeFile(const OpenFolder &folder, const QString &name)
{
    removeAt(folder.descriptor(), entryIn(folder, name));
}

bool FileManager::createEmptyFile(const OpenFolder &folder, const QString &name)
{
    return createEmptyAt(folder.descriptor(), entryIn(folder, name));
}

std::optional<FileManager::RegularFile> FileManager::regularFile(const OpenFolder &folder, const QString &name)
{
    return regularFileAt(folder.descriptor(), entryIn(folder, name));
}

std::shared_ptr<const HeldFile> FileManager::openRegularFile(const OpenFolder &folder, const QString &name)
{
    struct stat status = {};
    const int fd = openRegular(folder.descriptor(), QFile::encodeName(entryIn(folder, name)), true, status);
    if (fd < 0)
        return nullptr;
    return std::make_shared<const HeldFile>(fd, name);
}

bool FileManager::entryExists(const QString &path)
{
    return entryStatus(AT_FDCWD, path).has_value();
}

bool FileManager::entryExists(const OpenFolder &folder, const QString &name)
{
    return entryStatus(folder.descriptor(), entryIn(folder, name)).has_value();
}

std::optional<QByteArray> FileManager::regularFileHash(const OpenFolder &folder, const QString &name)
{
    return regularFileHashAt(folder.descriptor(), entryIn(folder, name));
}

QStringList FileManager::listDirectory(const QString &folder, HiddenFiles hidden)
{
    return OpenFolder::open(folder).list(hidden);
}

std::optional<QDateTime> FileManager::creationDate(const QString &path)
{
    struct statx status = {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME,
                &status)
        != 0)
        return std::nullopt;
    auto msecs = [](const statx_timestamp &time) { return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000; };
    qint64 created = msecs(status.stx_mtime);
    if (status.stx_mask & STATX_BTIME)
        created = std::min(created, msecs(status.stx_btime));
    return QDateTime::fromMSecsSinceEpoch(created, Qt::UTC);
}

bool FileManager::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace quorvel
