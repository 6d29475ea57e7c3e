/*
 * Turns one session into a compact JSON object on disk and back. Reading treats an unusable file
 * as no session at all, so a caller sees either a full answer or none, while writing and removing
 * report failure as an internal AuthErrorCode error. No state is held besides the path, so each
 * call works on the file as it is at that moment.
 */
#include "SessionFile.h"

#include "AuthErrorCode.h"

#include "platform/system/AppError.h"
#include "platform/system/OwnerOnlyFiles.h"
#include "platform/system/WholeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <unistd.h>

namespace quorvel {

namespace {

// A session is a few short strings; a bigger file is refused before its content is loaded.
constexpr qint64 maximumFileSize = 4096;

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
    // A symbolic link is refused even when it leads to a readable session.
    if (QFileInfo(m_filePath).isSymLink() || !file.open(QIODevice::ReadOnly) || file.size() > maximumFileSize)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QString uid = object.value(QStringLiteral("uid")).toString();
    // A missing key reads as an empty string and so as an empty token.
    const QByteArray token = QByteArray::fromBase64(object.value(QStringLiteral("token")).toString().toLatin1());
    const QString role = object.value(QStringLiteral("role")).toString();
    // Either proof is enough: a token for an account on this computer, a role for one on a server.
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
        // Left-out keys come back from read() as empty strings, so nothing is lost.
        if (!value.isEmpty())
            object.insert(QLatin1String(key), value);
    }
    try {
        WholeFileWriter::writeFile(m_filePath, QJsonDocument(object).toJson(QJsonDocument::Compact),
                                   WholeFileWriter::Access::ownerOnly);
    } catch (const AppError &) {
        failWriting();
    }
}

void SessionFile::remove() const
{
    const QByteArray path = QFile::encodeName(m_filePath);
    // A file that is already gone counts as removed, so removing twice is no error.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        throw authError(AuthErrorCode::InternalError, QStringLiteral("The session could not be removed."));
}

} // namespace quorvel
