#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <optional>

struct sqlite3;

namespace quorvel {

// One stored account. The password is only ever kept as its Argon2id hash,
// the session token only as its BLAKE2b digest.
struct AccountRecord
{
    QString uid;
    QString email;
    QByteArray passwordHash;
    QByteArray sessionTokenHash;
};

// The accounts table inside the document store's SQLite file, on a
// connection of its own (WAL, so the store's connection and ours do not
// block each other). The table name carries the `auth_` prefix, which the
// document store never uses, so no document path or query can reach it.
// Safe to call from any thread; the connection opens on first use.
// Failures throw AppError of the authentication domain (internal error).
class AccountDatabase
{
public:
    static constexpr auto tableName = "auth_accounts";

    enum class InsertResult { Inserted, EmailTaken, UidTaken };

    explicit AccountDatabase(QString filePath);
    ~AccountDatabase();
    AccountDatabase(const AccountDatabase &) = delete;
    AccountDatabase &operator=(const AccountDatabase &) = delete;

    // E-mail addresses match regardless of case.
    std::optional<AccountRecord> findByEmail(const QString &email);
    std::optional<AccountRecord> findByUid(const QString &uid);
    InsertResult insert(const AccountRecord &record);
    void setSessionTokenHash(const QString &uid, const QByteArray &tokenHash);
    // False when there was no such account.
    bool remove(const QString &uid);

    // The key under which an e-mail address is unique.
    static QString emailKey(const QString &email);

private:
    class Statement;

    sqlite3 *connection();
    void open();
    void execute(const char *sql);
    std::optional<AccountRecord> findOne(const char *sql, const QString &value);
    [[noreturn]] void fail(const QString &what);

    QString m_filePath;
    QMutex m_mutex;
    sqlite3 *m_db = nullptr;
};

} // namespace quorvel
