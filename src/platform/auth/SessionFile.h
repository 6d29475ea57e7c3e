#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

// What a signed-in session leaves on disk: the uid and a random token. The
// password is never written; the accounts table keeps only a digest of the
// token, so the file alone proves the session only together with the table.
// A session on a shared server keeps no token but the role of this
// computer's login, the server's address and the account's e-mail and name
// (its secret is in the desktop's secret store).
struct Session
{
    QString uid;
    QByteArray token;
    QString role;
    QString server;
    QString email;
    QString displayName;
};

// The session file in the data folder: written atomically and readable by
// its owner only (mode 0600), whatever the process's umask.
class SessionFile
{
public:
    explicit SessionFile(QString filePath);

    const QString &filePath() const { return m_filePath; }

    // None when there is no file or it does not hold a session.
    std::optional<Session> read() const;
    // Throws AppError (authentication domain, internal) when it cannot be written.
    void write(const Session &session) const;
    // Throws AppError when the file exists and cannot be removed.
    void remove() const;

private:
    QString m_filePath;
};

} // namespace quorvel
