#include "SessionFile.h"

#include "AuthErrorCode.h"

#include "platform/system/OwnerOnlyFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr qint64 maximumFileSize = 4096;

bool writeAll(int descriptor, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += result;
    }
    return true;
}

[[noreturn]] void failWriting()
{
    throw authError(AuthErrorCode::InternalError, QStringLiteral("The session could not be saved."));
}

} // namespace

SessionFile::SessionFile(QString filePath)
    : m_filePath(std::move(filePath))
{
}

std::optional<Session> SessionFile::read() const
{
    QFile file(m_filePath);
    if (QFileInfo(m_filePath).isSymLink() || !file.open(QIODevice::ReadOnly) || file.size() > maximumFileSize)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QString uid = object.value(QStringLiteral("uid")).toString();
    const QByteArray token = QByteArray::fromBase64(object.value(QStringLiteral("token")).toString().toLatin1());
    const QString role = object.value(QStringLiteral("role")).toString();
    if (uid.isEmpty() || (token.isEmpty() && role.isEmpty()))
        return std::nullopt;
    return Session{uid,
                   token,
                   role,
                   object.value(QStringLiteral("server")).toString(),
                   object.value(QStringLiteral("email")).toString(),
                   object.value(QStringLiteral("displayName")).toString()};
}

void SessionFile::write(const Session &session) const
{
    if (!OwnerOnlyFiles::makeFolder(QFileInfo(m_filePath).absolutePath()))
        failWriting();
    QJsonObject object{{QStringLiteral("uid"), session.uid}};
    const std::pair<const char *, QString> fields[] = {
        {"token", QString::fromLatin1(session.token.toBase64())},
        {"role", session.role},
        {"server", session.server},
        {"email", session.email},
        {"displayName", session.displayName},
    };
    for (const auto &[key, value] : fields) {
        if (!value.isEmpty())
            object.insert(QLatin1String(key), value);
    }
    const QByteArray contents = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray finalPath = QFile::encodeName(m_filePath);
    const QByteArray temporaryPath = finalPath + ".tmp";
    ::unlink(temporaryPath.constData());
    const int descriptor =
        ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        failWriting();
    // The umask can only narrow the mode; fchmod makes it exactly 0600.
    const bool written =
        ::fchmod(descriptor, S_IRUSR | S_IWUSR) == 0 && writeAll(descriptor, contents) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || ::rename(temporaryPath.constData(), finalPath.constData()) != 0) {
        ::unlink(temporaryPath.constData());
        failWriting();
    }
}

void SessionFile::remove() const
{
    const QByteArray path = QFile::encodeName(m_filePath);
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        throw authError(AuthErrorCode::InternalError, QStringLiteral("The session could not be removed."));
}

} // namespace quorvel
