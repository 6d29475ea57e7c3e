#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

// What a signed-in session leaves on disk: the uid and a random token. The
// password is never written; the accounts table keeps only a digest of the
// token, so the file alone proves the session only together with the table.
struct Session
{
    QString uid;
    QByteArray token;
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
