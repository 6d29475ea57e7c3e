#include "HeldFile.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace quorvel {

namespace {

// The runtime folder is the user's alone and emptied at logout, so a link
// left by a crash does not outlive the session; mkdtemp makes the folder
// 0700, so nobody else can put anything in place of the link.
QString makePrivateFolder()
{
    QString parent = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (parent.isEmpty())
        parent = QDir::tempPath();
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/quorvel-held-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        throw AppError(errorDomain::fileManager, error,
                       QStringLiteral("Cannot make a private folder in %1: %2")
                           .arg(parent, QString::fromLocal8Bit(std::strerror(error))));
    }
    return QFile::decodeName(pattern);
}

} // namespace

HeldFile::HeldFile(int descriptor, const QString &name)
    : m_fd(descriptor)
    , m_name(name)
{
    try {
        m_folder = makePrivateFolder();
    } catch (...) {
        ::close(m_fd);
        throw;
    }
    m_path = m_folder + QLatin1Char('/') + name;
    const QByteArray target = "/proc/self/fd/" + QByteArray::number(m_fd);
    if (::symlink(target.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        ::rmdir(QFile::encodeName(m_folder).constData());
        ::close(m_fd);
        throw AppError(
            errorDomain::fileManager, error,
            QStringLiteral("Cannot hold %1 open: %2").arg(name, QString::fromLocal8Bit(std::strerror(error))));
    }
}

HeldFile::~HeldFile()
{
    // The link goes first: once the descriptor is closed its number may
    // name another file.
    ::unlink(QFile::encodeName(m_path).constData());
    ::rmdir(QFile::encodeName(m_folder).constData());
    ::close(m_fd);
}

} // namespace quorvel
