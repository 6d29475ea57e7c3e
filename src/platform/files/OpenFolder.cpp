#include "OpenFolder.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

[[noreturn]] void failInFolder(int error, const QString &what)
{
    throw AppError(errorDomain::fileManager, error,
                   QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

// The reason a folder on the way cannot be opened, for a person to act on.
[[noreturn]] void failOpeningFolder(int error, const QString &path)
{
    if (error == ELOOP)
        throw AppError(errorDomain::fileManager, error, QStringLiteral("%1 is a link, not a folder.").arg(path));
    if (error == ENOTDIR)
        throw AppError(errorDomain::fileManager, error, QStringLiteral("%1 is not a folder.").arg(path));
    failInFolder(error, QStringLiteral("Cannot open %1").arg(path));
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opening a link with O_NOFOLLOW and O_DIRECTORY fails with ELOOP or
// ENOTDIR by the kernel's taste: the entry itself says which it is.
int whyNotAFolder(int folder, const QByteArray &name, int error)
{
    struct stat status = {};
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
    return error;
}

} // namespace

OpenFolder::OpenFolder(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

OpenFolder::OpenFolder(OpenFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{
}

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OpenFolder OpenFolder::open(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), folderFlags);
    if (fd < 0)
        failOpeningFolder(errno, path);
    return OpenFolder(fd, path);
}

OpenFolder OpenFolder::child(const QString &name, Create create) const
{
    const QString path = pathOf(name);
    if (!FileManager::isPlainFileName(name))
        failOpeningFolder(EINVAL, path);
    const QByteArray encoded = QFile::encodeName(name);
    // mkdirat never goes through a link at the name: it fails with EEXIST,
    // and the open below then refuses the link.
    if (create == Create::Yes && ::mkdirat(m_fd, encoded.constData(), 0777) != 0 && errno != EEXIST)
        failOpeningFolder(errno, path);
    const int fd = ::openat(m_fd, encoded.constData(), folderFlags | O_NOFOLLOW);
    if (fd < 0)
        failOpeningFolder(whyNotAFolder(m_fd, encoded, errno), path);
    return OpenFolder(fd, path);
}

OpenFolder::Identity OpenFolder::identity() const
{
    struct stat status = {};
    if (::fstat(m_fd, &status) != 0)
        failInFolder(errno, QStringLiteral("Cannot examine %1").arg(m_path));
    return Identity{quint64(status.st_dev), quint64(status.st_ino)};
}

QStringList OpenFolder::list(FileManager::HiddenFiles hidden, QStringList *undecodable) const
{
    // fdopendir takes the descriptor it is given: it reads and closes a copy.
    const int copy = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        failInFolder(errno, QStringLiteral("Cannot list %1").arg(m_path));
    std::unique_ptr<DIR, int (*)(DIR *)> directory(::fdopendir(copy), &::closedir);
    if (!directory) {
        const int error = errno;
        ::close(copy);
        failInFolder(error, QStringLiteral("Cannot list %1").arg(m_path));
    }
    // The copy shares its read position with every earlier listing.
    ::rewinddir(directory.get());
    QStringList names;
    for (;;) {
        errno = 0; // readdir() reports an error only through errno
        const dirent *entry = ::readdir(directory.get());
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (hidden == FileManager::HiddenFiles::Skip && name.startsWith(QLatin1Char('.')))
            continue;
        if (QFile::encodeName(name) != QByteArrayView(entry->d_name)) {
            if (undecodable)
                undecodable->append(name);
            continue;
        }
        names.append(name);
    }
    if (errno != 0)
        failInFolder(errno, QStringLiteral("Cannot list %1").arg(m_path));
    names.sort();
    return names;
}

void OpenFolder::flushFileSystem() const
{
    if (::syncfs(m_fd) != 0)
        failInFolder(errno, QStringLiteral("Cannot flush %1").arg(m_path));
}

void OpenFolder::flushEntries() const
{
    if (::fsync(m_fd) != 0)
        failInFolder(errno, QStringLiteral("Cannot flush %1").arg(m_path));
}

} // namespace quorvel
