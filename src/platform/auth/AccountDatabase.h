#pragma once

#include "AccountDocument.h"

#include "platform/store/StoreFile.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>

namespace quorvel {

// One stored account. The password is only ever kept as its Argon2id hash,
// the session token only as its BLAKE2b digest.
struct AccountRecord
{
    QString uid;
    QString email;
    // The name given at registration, from which a lost profile is rebuilt.
    QString displayName;
    QByteArray passwordHash;
    QByteArray sessionTokenHash;
};

// The accounts table inside the document store's SQLite file, on a
// connection of its own through the store's SQLite wrapper (StoreFile; WAL,
// so the store's connection and ours do not block each other). The table
// name carries the `auth_` prefix, which the document store never uses, so no
// document path or query can reach it. Safe to call from any thread; the
// connection opens on first use. Failures throw AppError of the
// authentication domain (internal error).
class AccountDatabase
{
public:
    // LooksLikeAnother: the address's confusable skeleton is an existing
    // account's (EmailAddressCheck::skeletonOf).
    enum class InsertResult { Inserted, EmailTaken, LooksLikeAnother, UidTaken };

    explicit AccountDatabase(QString filePath);
    ~AccountDatabase();
    AccountDatabase(const AccountDatabase &) = delete;
    AccountDatabase &operator=(const AccountDatabase &) = delete;

    // Opens the file now rather than at first use, to check it: throws the
    // store's own AppError (domain "DocumentStore") when it cannot.
    void open();

    // E-mail addresses match in their normalized form (emailKey), or as
    // earlier versions matched them, regardless of case.
    std::optional<AccountRecord> findByEmail(const QString &email);
    std::optional<AccountRecord> findByUid(const QString &uid);
    // Inserts the account and, in the same transaction, `document` when
    // given: both are stored, or neither.
    InsertResult insert(const AccountRecord &record, const std::optional<AccountDocument> &document);
    void setSessionTokenHash(const QString &uid, const QByteArray &tokenHash);
    void remove(const QString &uid);

    // The key under which an e-mail address is unique: NFKC, case-folded.
    static QString emailKey(const QString &email);

private:
    // Runs `work` on the open file under the lock; the store's errors become
    // the authentication domain's internal error.
    template<typename Work>
    auto locked(Work work);
    store::StoreFile &file();
    std::optional<AccountRecord> findOne(const QString &sql, std::initializer_list<QString> values);

    const QString m_filePath;
    QMutex m_mutex;
    std::unique_ptr<store::StoreFile> m_file;
};

} // namespace quorvel
