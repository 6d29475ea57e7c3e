#include "WholeFileWriter.h"

#include "AppError.h"
#include "ConsoleLog.h"
#include "ErrorDomains.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace quorvel {

namespace {

constexpr mode_t ownerOnlyMode = S_IRUSR | S_IWUSR;
// What open() narrows by the umask, as any program's new file.
constexpr mode_t newFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
constexpr int namesTried = 16;

// A file the user saves where they choose follows their link to the file it
// names; a private file never goes through a link (it would carry a secret
// wherever the link points): the link itself is replaced.
QString targetOf(const QString &path, WholeFileWriter::Access access)
{
    const QFileInfo info(path);
    if (access == WholeFileWriter::Access::likeTarget && info.isSymLink() && !info.symLinkTarget().isEmpty())
        return info.symLinkTarget();
    return info.absoluteFilePath();
}

// The mode the new file is given after it is made; none where the umask
// already gave it the right one.
std::optional<mode_t> modeFor(const QByteArray &target, WholeFileWriter::Access access)
{
    if (access == WholeFileWriter::Access::ownerOnly)
        return ownerOnlyMode;
    struct stat status;
    if (::stat(target.constData(), &status) == 0)
        return status.st_mode & 07777;
    return std::nullopt;
}

// A short name of its own beside the target: the target's name may already
// be as long as a name can be.
QByteArray temporaryNameBeside(const QByteArray &target)
{
    return target.left(target.lastIndexOf('/') + 1) + ".quorvel-"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".part";
}

// The rename is kept across a power loss only once the folder is flushed;
// the new file is in place by then, so a folder that cannot be flushed is
// worth a line but is no failure of the save.
void syncFolderOf(const QByteArray &target)
{
    const QByteArray folder = target.left(qMax(1, int(target.lastIndexOf('/'))));
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    if (!synced)
        ConsoleLog::write(
            QStringLiteral("⚠️ The folder %1 could not be flushed to disk").arg(QFile::decodeName(folder)));
}

} // namespace

WholeFileWriter::WholeFileWriter(const QString &path, Access access)
    : m_path(path)
    , m_target(QFile::encodeName(targetOf(path, access)))
{
    const mode_t created = access == Access::ownerOnly ? ownerOnlyMode : newFileMode;
    for (int attempt = 0; attempt < namesTried && m_descriptor < 0; ++attempt) {
        m_temporary = temporaryNameBeside(m_target);
        m_descriptor = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created);
        if (m_descriptor < 0 && errno != EEXIST)
            break;
    }
    if (m_descriptor < 0) {
        const int error = errno;
        m_temporary.clear();
        fail(error);
    }
    const std::optional<mode_t> mode = modeFor(m_target, access);
    if (mode && ::fchmod(m_descriptor, *mode) != 0)
        fail(errno);
}

WholeFileWriter::~WholeFileWriter()
{
    discard();
}

void WholeFileWriter::write(QByteArrayView bytes)
{
    if (m_descriptor < 0)
        fail(EBADF);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(m_descriptor, bytes.data() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            fail(step < 0 ? errno : EIO);
        written += step;
    }
}

void WholeFileWriter::commit()
{
    if (m_descriptor < 0)
        fail(EBADF);
    if (::fsync(m_descriptor) != 0)
        fail(errno);
    // close() is where some file systems (NFS among them) report a failed write.
    const int descriptor = std::exchange(m_descriptor, -1);
    if (::close(descriptor) != 0)
        fail(errno);
    if (std::rename(m_temporary.constData(), m_target.constData()) != 0)
        fail(errno);
    m_temporary.clear();
    syncFolderOf(m_target);
}

void WholeFileWriter::writeFile(const QString &path, QByteArrayView bytes, Access access)
{
    WholeFileWriter writer(path, access);
    writer.write(bytes);
    writer.commit();
}

void WholeFileWriter::discard()
{
    if (m_descriptor >= 0)
        ::close(std::exchange(m_descriptor, -1));
    if (!m_temporary.isEmpty())
        ::unlink(std::exchange(m_temporary, QByteArray()).constData());
}

void WholeFileWriter::fail(int error)
{
    discard();
    throw AppError(
        errorDomain::fileSystem, error,
        QStringLiteral("“%1” could not be saved: %2").arg(QFileInfo(m_path).fileName(), qt_error_string(error)));
}

} // namespace quorvel
