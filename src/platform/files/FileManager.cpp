#include "FileManager.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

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

} // namespace

void FileManager::copyFile(const QString &source, const QString &target, qint64 maxBytes)
{
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray targetPath = QFile::encodeName(target);
    FileDescriptor from(::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!from.isValid())
        fail(errno, copyDescription(source, target));
    struct stat sourceStatus = {};
    if (::fstat(from.get(), &sourceStatus) != 0)
        fail(errno, copyDescription(source, target));
    if (!S_ISREG(sourceStatus.st_mode))
        fail(EINVAL, copyDescription(source, target));

    // O_EXCL makes the existence check and the creation one step.
    FileDescriptor to(
        ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceStatus.st_mode & 0777));
    if (!to.isValid())
        fail(errno, copyDescription(source, target));
    int error = copyContents(from.get(), to.get(), maxBytes);
    if (const int closeError = to.close(); error == 0)
        error = closeError;
    if (error != 0) {
        ::unlink(targetPath.constData());
        fail(error, copyDescription(source, target));
    }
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
    const statx_timestamp &time = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
    return QDateTime::fromMSecsSinceEpoch(time.tv_sec * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

bool FileManager::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace quorvel
