#include "AccountDatabase.h"

#include "AuthErrorCode.h"
#include "EmailAddressCheck.h"
#include "platform/system/ErrorDomains.h"

#include <utility>
#include <vector>

namespace quorvel {

namespace {

using store::SqliteConnection;

// Run inside a write transaction, so that two processes opening an older
// file at once do not both add the column.
void createTable(SqliteConnection &connection)
{
    connection.execute("CREATE TABLE IF NOT EXISTS auth_accounts ("
                       " uid TEXT PRIMARY KEY NOT NULL,"
                       " email TEXT NOT NULL,"
                       " email_key TEXT NOT NULL UNIQUE,"
                       " display_name TEXT NOT NULL DEFAULT '',"
                       " password_hash BLOB NOT NULL,"
                       " session_token_hash BLOB)");
    // Tables of earlier versions have no names: their accounts keep an empty one.
    auto named = connection.cached(
        QStringLiteral("SELECT 1 FROM pragma_table_info('auth_accounts') WHERE name = 'display_name'"));
    if (!named->step())
        connection.execute("ALTER TABLE auth_accounts ADD COLUMN display_name TEXT NOT NULL DEFAULT ''");
}

// Earlier versions keyed addresses by case alone: each account is keyed
// anew, so a new address equal to an old one in the normalized form is found
// in use. Two old accounts whose addresses became equal keep their old keys
// (the key is unique): both still sign in with the address they were made with.
void rekeyAccounts(SqliteConnection &connection)
{
    auto select = connection.cached(QStringLiteral("SELECT uid, email, email_key FROM auth_accounts"));
    std::vector<std::pair<QString, QString>> rekeyed;
    while (select->step()) {
        const QString key = AccountDatabase::emailKey(select->columnText(1));
        if (key != select->columnText(2))
            rekeyed.emplace_back(select->columnText(0), key);
    }
    select->reset();
    for (const auto &[uid, key] : rekeyed) {
        auto update =
            connection.cached(QStringLiteral("UPDATE OR IGNORE auth_accounts SET email_key = ?2 WHERE uid = ?1"));
        update->bind(1, uid).bind(2, key).run();
    }
}

bool exists(SqliteConnection &connection, const QString &sql, const QString &value)
{
    auto select = connection.cached(sql);
    select->bind(1, value);
    return select->step();
}

// This computer's accounts are few: each address's skeleton is made anew.
bool looksLikeAnAccount(SqliteConnection &connection, const QString &email)
{
    const QString skeleton = EmailAddressCheck::skeletonOf(email);
    auto select = connection.cached(QStringLiteral("SELECT email FROM auth_accounts"));
    while (select->step()) {
        if (EmailAddressCheck::skeletonOf(select->columnText(0)) == skeleton)
            return true;
    }
    return false;
}

} // namespace

AccountDatabase::AccountDatabase(QString filePath)
    : m_filePath(std::move(filePath))
{
}

AccountDatabase::~AccountDatabase() = default;

QString AccountDatabase::emailKey(const QString &email)
{
    return EmailAddressCheck::sameAddressKey(email);
}

template<typename Work>
auto AccountDatabase::locked(Work work)
{
    QMutexLocker lock(&m_mutex);
    try {
        return work(file());
    } catch (const AppError &error) {
        if (error.domain() == errorDomain::auth)
            throw;
        throw authError(AuthErrorCode::InternalError, error.description());
    }
}

store::StoreFile &AccountDatabase::file()
{
    if (!m_file) {
        // A failed open is tried again from scratch at the next use.
        auto opened = std::make_unique<store::StoreFile>(m_filePath);
        opened->writeTransaction([&] {
            createTable(opened->connection());
            rekeyAccounts(opened->connection());
        });
        m_file = std::move(opened);
    }
    return *m_file;
}

void AccountDatabase::open()
{
    QMutexLocker lock(&m_mutex);
    file();
}

std::optional<AccountRecord> AccountDatabase::findByEmail(const QString &email)
{
    // The key of earlier versions (case alone) first: an old account whose
    // key could not be renewed is found by the address it was made with.
    return findOne(QStringLiteral("SELECT uid, email, display_name, password_hash, session_token_hash"
                                  " FROM auth_accounts WHERE email_key IN (?1, ?2) ORDER BY email_key = ?2 DESC"),
                   {emailKey(email), email.toCaseFolded()});
}

std::optional<AccountRecord> AccountDatabase::findByUid(const QString &uid)
{
    return findOne(QStringLiteral("SELECT uid, email, display_name, password_hash, session_token_hash"
                                  " FROM auth_accounts WHERE uid = ?1"),
                   {uid});
}

std::optional<AccountRecord> AccountDatabase::findOne(const QString &sql, std::initializer_list<QString> values)
{
    return locked([&](store::StoreFile &file) -> std::optional<AccountRecord> {
        auto select = file.connection().cached(sql);
        int index = 0;
        for (const QString &value : values)
            select->bind(++index, value);
        if (!select->step())
            return std::nullopt;
        return AccountRecord{select->columnText(0), select->columnText(1), select->columnText(2), select->columnBlob(3),
                             select->columnBlob(4)};
    });
}

AccountDatabase::InsertResult AccountDatabase::insert(const AccountRecord &record,
                                                      const std::optional<AccountDocument> &document)
{
    return locked([&](store::StoreFile &file) {
        InsertResult result = InsertResult::Inserted;
        // The write lock is taken first, so nobody takes the address or the
        // uid between these checks and the insert.
        file.writeTransaction([&] {
            SqliteConnection &connection = file.connection();
            if (exists(connection, QStringLiteral("SELECT 1 FROM auth_accounts WHERE email_key = ?1"),
                       emailKey(record.email))) {
                result = InsertResult::EmailTaken;
                return;
            }
            if (looksLikeAnAccount(connection, record.email)) {
                result = InsertResult::LooksLikeAnother;
                return;
            }
            if (exists(connection, QStringLiteral("SELECT 1 FROM auth_accounts WHERE uid = ?1"), record.uid)) {
                result = InsertResult::UidTaken;
                return;
            }
            auto insert = connection.cached(
                QStringLiteral("INSERT INTO auth_accounts"
                               " (uid, email, email_key, display_name, password_hash, session_token_hash)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
            insert->bind(1, record.uid).bind(2, record.email).bind(3, emailKey(record.email));
            insert->bind(4, record.displayName).bind(5, record.passwordHash).bind(6, record.sessionTokenHash);
            insert->run();
            if (document) {
                const store::DocumentPath path(store::CollectionPath::fromString(document->collection), record.uid);
                file.setDocument(path, document->data(record.uid));
            }
        });
        return result;
    });
}

void AccountDatabase::setSessionTokenHash(const QString &uid, const QByteArray &tokenHash)
{
    locked([&](store::StoreFile &file) {
        auto update =
            file.connection().cached(QStringLiteral("UPDATE auth_accounts SET session_token_hash = ?2 WHERE uid = ?1"));
        update->bind(1, uid).bind(2, tokenHash).run();
    });
}

void AccountDatabase::remove(const QString &uid)
{
    locked([&](store::StoreFile &file) {
        auto remove = file.connection().cached(QStringLiteral("DELETE FROM auth_accounts WHERE uid = ?1"));
        remove->bind(1, uid).run();
    });
}

} // namespace quorvel
