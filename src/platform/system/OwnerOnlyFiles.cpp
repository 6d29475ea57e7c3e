#include "OwnerOnlyFiles.h"

#include "AppError.h"
#include "ErrorDomains.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr mode_t folderMode = S_IRWXU;
constexpr mode_t fileMode = S_IRUSR | S_IWUSR;

// mkdir's mode is narrowed by the umask and never widened: chmod sets it exactly.
bool createMissing(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat status;
    if (::stat(native.constData(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !createMissing(parent))
        return false;
    if (::mkdir(native.constData(), folderMode) != 0 && errno != EEXIST)
        return false;
    return ::chmod(native.constData(), folderMode) == 0;
}

// Narrows the regular file standing at `path` itself to 0600; a link there
// is refused (ELOOP), never followed to its target. The file is named by an
// O_PATH descriptor, which opens nothing: closing it drops no POSIX lock
// (SQLite's on a store file this process has open). Such a descriptor takes
// no fchmod, so the mode goes through its /proc name, which is the file
// itself, whatever happens to the path meanwhile.
bool narrowRegularFile(const QByteArray &path)
{
    const int descriptor = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status;
    bool narrowed = ::fstat(descriptor, &status) == 0;
    if (narrowed && !S_ISREG(status.st_mode)) {
        errno = S_ISLNK(status.st_mode) ? ELOOP : EINVAL;
        narrowed = false;
    }
    if (narrowed && (status.st_mode & 07777) != fileMode)
        narrowed = ::chmod(("/proc/self/fd/" + QByteArray::number(descriptor)).constData(), fileMode) == 0;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return narrowed;
}

// Why the file a link names cannot stand for a private file; empty when it can.
QString refusalOf(const char *target, bool found)
{
    struct stat status;
    if (!found || ::lstat(target, &status) != 0)
        return QStringLiteral("it leads to no file");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it leads to %1, which is not a regular file").arg(QFile::decodeName(target));
    if (status.st_uid != ::geteuid())
        return QStringLiteral("it leads to %1, which belongs to another user").arg(QFile::decodeName(target));
    return {};
}

} // namespace

QString OwnerOnlyFiles::placeOf(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    char target[PATH_MAX];
    const bool found = ::realpath(native.constData(), target) != nullptr;
    const QString refusal = refusalOf(target, found);
    if (refusal.isEmpty())
        return QFile::decodeName(target);
    throw AppError(
        errorDomain::fileSystem, ELOOP,
        QStringLiteral("The link %1 is not used: %2. Point it at a file of yours or remove it.").arg(path, refusal));
}

bool OwnerOnlyFiles::makeFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!createMissing(folder))
        return false;
    const QByteArray native = QFile::encodeName(folder);
    struct stat status;
    if (::stat(native.constData(), &status) != 0)
        return false;
    if (status.st_uid != ::geteuid() || (status.st_mode & 0777) == folderMode)
        return true;
    return ::chmod(native.constData(), folderMode) == 0;
}

bool OwnerOnlyFiles::makeFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL: the only file ever opened here is the one this call creates
    // (a link at the place, even a dangling one, fails with EEXIST).
    const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (descriptor >= 0) {
        // The umask may have taken more than the group's and others' bits.
        const bool narrowed = ::fchmod(descriptor, fileMode) == 0;
        return ::close(descriptor) == 0 && narrowed;
    }
    return errno == EEXIST && narrowRegularFile(native);
}

bool OwnerOnlyFiles::narrowFile(const QString &path)
{
    return narrowRegularFile(QFile::encodeName(path)) || errno == ENOENT;
}

int OwnerOnlyFiles::openToRead(const QString &path)
{
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

bool OwnerOnlyFiles::standsAt(int descriptor, const QString &path)
{
    struct stat opened;
    struct stat there;
    return ::fstat(descriptor, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &there) == 0
        && S_ISREG(there.st_mode) && opened.st_dev == there.st_dev && opened.st_ino == there.st_ino;
}

} // namespace quorvel
