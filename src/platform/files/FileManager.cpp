#include "FileManager.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

// Copies up to `maxBytes` (all when negative); returns 0 or the errno value.
int copyContents(int from, int to, qint64 maxBytes)
{
    std::vector<char> buffer(256 * 1024);
    qint64 left = maxBytes;
    while (left != 0) {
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

// Opens `path` for reading; with `noLinks` never through a link, and
// without blocking on a FIFO. Only a regular file passes. Returns the
// descriptor, or -1 with errno set.
int openRegular(const QByteArray &path, bool noLinks, struct stat &status)
{
    const int flags = O_RDONLY | O_CLOEXEC | (noLinks ? O_NOFOLLOW | O_NONBLOCK : 0);
    FileDescriptor fd(::open(path.constData(), flags));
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

// The copy of copyFile and copyRegularFilePrivately: O_EXCL makes the
// existence check and the creation one step, and refuses a link at the
// target as well.
void copyWith(const QString &source, const QString &target, qint64 maxBytes, CopyRules rules)
{
    const bool strict = rules != CopyRules::plain;
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat sourceStatus = {};
    FileDescriptor from(openRegular(QFile::encodeName(source), strict, sourceStatus));
    if (!from.isValid())
        fail(errno, copyDescription(source, target));
    const mode_t mode = strict ? (S_IRUSR | S_IWUSR) : (sourceStatus.st_mode & 0777);
    FileDescriptor to(::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!to.isValid())
        fail(errno, copyDescription(source, target));
    int error = copyContents(from.get(), to.get(), maxBytes);
    if (strict && error == 0)
        error = finishPrivateCopy(to.get(), sourceStatus, rules == CopyRules::regularPrivateFlushed);
    if (const int closeError = to.close(); error == 0)
        error = closeError;
    if (error != 0) {
        ::unlink(targetPath.constData());
        fail(error, copyDescription(source, target));
    }
}

} // namespace

void FileManager::copyFile(const QString &source, const QString &target, qint64 maxBytes)
{
    copyWith(source, target, maxBytes, CopyRules::plain);
}

void FileManager::copyRegularFilePrivately(const QString &source, const QString &target, Flush flush)
{
    copyWith(source, target, -1, flush == Flush::Now ? CopyRules::regularPrivateFlushed : CopyRules::regularPrivate);
}

void FileManager::flushFileSystemOf(const QString &folder)
{
    FileDescriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid() || ::syncfs(fd.get()) != 0)
        fail(errno, QStringLiteral("Cannot flush %1").arg(folder));
}

void FileManager::moveFile(const QString &source, const QString &target)
{
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray targetPath = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, sourcePath.constData(), AT_FDCWD, targetPath.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // No RENAME_NOREPLACE here: link() fails on an existing name as well.
        if (::link(sourcePath.constData(), targetPath.constData()) == 0) {
            ::unlink(sourcePath.constData());
            return;
        }
        error = errno;
    }
    if (error != EXDEV && error != EPERM)
        fail(error, moveDescription(source, target));
    // Another file system, or one without hard links: copy, then remove.
    copyFile(source, target);
    if (::unlink(sourcePath.constData()) != 0) {
        error = errno;
        ::unlink(targetPath.constData());
        fail(error, moveDescription(source, target));
    }
}

void FileManager::removeFile(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        fail(errno, QStringLiteral("Cannot remove %1").arg(QFileInfo(path).fileName()));
}

bool FileManager::createEmptyFile(const QString &path)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             S_IRUSR | S_IWUSR));
    if (fd.isValid())
        return true;
    if (errno == EEXIST)
        return false;
    fail(errno, QStringLiteral("Cannot create %1").arg(QFileInfo(path).fileName()));
}

std::optional<FileManager::RegularFile> FileManager::regularFile(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return RegularFile{qint64(status.st_size), QDateTime::fromMSecsSinceEpoch(modified, Qt::UTC)};
}

bool FileManager::entryExists(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool FileManager::isFolder(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<QByteArray> FileManager::regularFileHash(const QString &path)
{
    struct stat status = {};
    FileDescriptor fd(openRegular(QFile::encodeName(path), true, status));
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

QStringList FileManager::listDirectory(const QString &folder, HiddenFiles hidden)
{
    std::unique_ptr<DIR, int (*)(DIR *)> directory(::opendir(QFile::encodeName(folder).constData()), &::closedir);
    if (!directory)
        fail(errno, QStringLiteral("Cannot list %1").arg(folder));
    QStringList names;
    for (;;) {
        errno = 0; // readdir() reports an error only through errno
        const dirent *entry = ::readdir(directory.get());
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (hidden == HiddenFiles::Skip && name.startsWith(QLatin1Char('.')))
            continue;
        names.append(name);
    }
    if (errno != 0)
        fail(errno, QStringLiteral("Cannot list %1").arg(folder));
    names.sort();
    return names;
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
