/*
 * Opens a connection of its own to the store's file and keeps an immediate transaction open on it,
 * which holds SQLite's write lock until release() rolls it back.
 */
#include "StoreWriteLock.h"

#include <sqlite3.h>

#include <stdexcept>

namespace quorvel::test {

StoreWriteLock::StoreWriteLock(const QString &databasePath)
{
    if (sqlite3_open(databasePath.toUtf8().constData(), &m_connection) != SQLITE_OK
        || sqlite3_exec(m_connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so the connection is closed here;
        // closing a null handle does nothing.
        sqlite3_close(m_connection);
        throw std::runtime_error("the store's file could not be locked");
    }
    m_locked = true;
}

StoreWriteLock::~StoreWriteLock()
{
    release();
    sqlite3_close(m_connection);
}

void StoreWriteLock::release()
{
    if (m_locked)
        sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
    m_locked = false;
}

} // namespace quorvel::test
