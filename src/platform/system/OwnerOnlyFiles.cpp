#include "OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

} // namespace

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
    // O_EXCL: the only file ever opened here is the one this call creates.
    const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
    if (descriptor >= 0) {
        // The umask may have taken more than the group's and others' bits.
        const bool narrowed = ::fchmod(descriptor, fileMode) == 0;
        return ::close(descriptor) == 0 && narrowed;
    }
    struct stat status;
    return errno == EEXIST && ::stat(native.constData(), &status) == 0 && S_ISREG(status.st_mode)
        && ::chmod(native.constData(), fileMode) == 0;
}

bool OwnerOnlyFiles::narrowFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::chmod(native.constData(), fileMode) == 0)
        return true;
    return errno == ENOENT;
}

} // namespace quorvel
