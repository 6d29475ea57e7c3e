/*
 * Opens and closes one SQLite connection, lends out prepared statements keyed by their SQL text,
 * and turns failed result codes into thrown StoreErrors. SqliteStatement passes its own result
 * codes to check(), so both classes report failures the same way. check() takes the message from
 * the connection, so it has to run before another call there replaces it.
 */
#include "SqliteConnection.h"

#include "StoreError.h"

#include <sqlite3.h>

namespace quorvel::store {

SqliteConnection::SqliteConnection(const QString &path, std::chrono::milliseconds busyTimeout)
{
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &m_database,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the message and
        // must be closed here, because the destructor does not run for a constructor that throws.
        const QString reason =
            m_database ? QString::fromUtf8(sqlite3_errmsg(m_database)) : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_close(m_database);
        m_database = nullptr;
        throw StoreError::unavailable(QStringLiteral("The document store cannot open its database: %1").arg(reason));
    }
    sqlite3_busy_timeout(m_database, int(busyTimeout.count()));
}

// A lease must not outlive the connection: it shares ownership of its statement, and sqlite3_close
// refuses to close while a statement is not finalized.
SqliteConnection::~SqliteConnection()
{
    // Statements must be finalized before the connection closes.
    m_statements.clear();
    sqlite3_close(m_database);
}

void SqliteConnection::execute(const char *sql)
{
    check(m_database, sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr));
}

SqliteConnection::Lease SqliteConnection::cached(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.insert(sql, std::make_shared<SqliteStatement>(m_database, sql));
    // The map itself holds one reference, so a count above 1 means a lease is still out. Sharing
    // that statement would disturb the outer read's position and parameters. The extra statement
    // is not cached and goes away with its lease.
    if (it->use_count() > 1)
        return Lease(std::make_shared<SqliteStatement>(m_database, sql));
    return Lease(*it);
}

void SqliteConnection::check(sqlite3 *database, int resultCode)
{
    if (resultCode == SQLITE_OK || resultCode == SQLITE_ROW || resultCode == SQLITE_DONE)
        return;
    const QString reason = QString::fromUtf8(sqlite3_errmsg(database));
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF is 10, SQLITE_IOERR.
    switch (resultCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw StoreError::fileInUse(reason);
    // The disk and the file, said as such: "waiting for the store" alone
    // would send the user looking for another program or a server.
    case SQLITE_FULL:
        throw StoreError::internal(
            QStringLiteral("The disk is full, so the document store cannot save (%1).").arg(reason));
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw StoreError::internal(
            QStringLiteral("The document store's file cannot be read or written (%1).").arg(reason));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw StoreError::dataLoss(QStringLiteral("The document store's database is damaged: %1").arg(reason));
    default:
        throw StoreError::internal(QStringLiteral("The document store failed: %1").arg(reason));
    }
}

} // namespace quorvel::store
