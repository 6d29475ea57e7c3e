#include "AccountDatabase.h"

#include "AuthErrorCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace quorvel {

// A prepared statement whose values are always bound, never pasted into SQL.
class AccountDatabase::Statement
{
public:
    Statement(AccountDatabase &database, const char *sql)
        : m_database(database)
    {
        if (sqlite3_prepare_v2(database.connection(), sql, -1, &m_statement, nullptr) != SQLITE_OK)
            database.fail(QStringLiteral("Preparing a query failed"));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, const QByteArray &blob)
    {
        if (blob.isNull())
            check(sqlite3_bind_null(m_statement, index));
        else
            check(sqlite3_bind_blob(m_statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT));
    }

    // True while a row is available; throws on errors other than constraints
    // (returned through `constraint`).
    bool step(int *constraint = nullptr)
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        if (constraint && (result & 0xff) == SQLITE_CONSTRAINT) {
            *constraint = sqlite3_extended_errcode(m_database.m_db);
            return false;
        }
        m_database.fail(QStringLiteral("A query failed"));
    }

    QString text(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
    }
    QByteArray blob(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return {};
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }

private:
    void check(int result)
    {
        if (result != SQLITE_OK)
            m_database.fail(QStringLiteral("Binding a query value failed"));
    }

    AccountDatabase &m_database;
    sqlite3_stmt *m_statement = nullptr;
};

AccountDatabase::AccountDatabase(QString filePath)
    : m_filePath(std::move(filePath))
{
}

AccountDatabase::~AccountDatabase()
{
    sqlite3_close_v2(m_db);
}

QString AccountDatabase::emailKey(const QString &email)
{
    return email.toCaseFolded();
}

std::optional<AccountRecord> AccountDatabase::findByEmail(const QString &email)
{
    return findOne("SELECT uid, email, password_hash, session_token_hash FROM auth_accounts WHERE email_key = ?1",
                   emailKey(email));
}

std::optional<AccountRecord> AccountDatabase::findByUid(const QString &uid)
{
    return findOne("SELECT uid, email, password_hash, session_token_hash FROM auth_accounts WHERE uid = ?1", uid);
}

std::optional<AccountRecord> AccountDatabase::findOne(const char *sql, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    Statement statement(*this, sql);
    statement.bind(1, value);
    if (!statement.step())
        return std::nullopt;
    return AccountRecord{statement.text(0), statement.text(1), statement.blob(2), statement.blob(3)};
}

AccountDatabase::InsertResult AccountDatabase::insert(const AccountRecord &record)
{
    QMutexLocker lock(&m_mutex);
    Statement statement(*this, "INSERT INTO auth_accounts (uid, email, email_key, password_hash, session_token_hash) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)");
    statement.bind(1, record.uid);
    statement.bind(2, record.email);
    statement.bind(3, emailKey(record.email));
    statement.bind(4, record.passwordHash);
    statement.bind(5, record.sessionTokenHash);
    int constraint = 0;
    statement.step(&constraint);
    if (constraint == SQLITE_CONSTRAINT_PRIMARYKEY)
        return InsertResult::UidTaken;
    if (constraint != 0)
        return InsertResult::EmailTaken;
    return InsertResult::Inserted;
}

void AccountDatabase::setSessionTokenHash(const QString &uid, const QByteArray &tokenHash)
{
    QMutexLocker lock(&m_mutex);
    Statement statement(*this, "UPDATE auth_accounts SET session_token_hash = ?2 WHERE uid = ?1");
    statement.bind(1, uid);
    statement.bind(2, tokenHash);
    statement.step();
}

bool AccountDatabase::remove(const QString &uid)
{
    QMutexLocker lock(&m_mutex);
    Statement statement(*this, "DELETE FROM auth_accounts WHERE uid = ?1");
    statement.bind(1, uid);
    statement.step();
    return sqlite3_changes(m_db) > 0;
}

sqlite3 *AccountDatabase::connection()
{
    if (!m_db)
        open();
    return m_db;
}

void AccountDatabase::open()
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const QByteArray path = QFile::encodeName(m_filePath);
    const int result = sqlite3_open_v2(path.constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    try {
        if (result != SQLITE_OK)
            fail(QStringLiteral("The account database could not be opened"));
        // The file holds password hashes: readable by its owner only.
        QFile::setPermissions(m_filePath, QFile::ReadOwner | QFile::WriteOwner);
        sqlite3_busy_timeout(m_db, 5000);
        execute("PRAGMA journal_mode=WAL");
        execute("CREATE TABLE IF NOT EXISTS auth_accounts ("
                " uid TEXT PRIMARY KEY NOT NULL,"
                " email TEXT NOT NULL,"
                " email_key TEXT NOT NULL UNIQUE,"
                " password_hash BLOB NOT NULL,"
                " session_token_hash BLOB)");
    } catch (...) {
        // Try again from scratch at the next use.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

void AccountDatabase::execute(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Preparing the account database failed"));
}

void AccountDatabase::fail(const QString &what)
{
    const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    throw authError(AuthErrorCode::InternalError, what + QStringLiteral(": ") + reason + QLatin1Char('.'));
}

} // namespace quorvel
