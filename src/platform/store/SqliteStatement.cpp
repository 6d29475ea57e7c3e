/*
 * Owns one prepared statement from compilation to finalization. A caller binds parameters, steps
 * through the rows while reading their columns, and resets before the next use. Preparing, binding
 * and stepping throw through SqliteConnection::check; the column readers check nothing and are
 * meaningful only after step() has returned true.
 */
#include "SqliteStatement.h"

#include "SqliteConnection.h"

#include <sqlite3.h>

namespace quorvel::store {

SqliteStatement::SqliteStatement(sqlite3 *database, const QString &sql)
    : m_database(database)
{
    const QByteArray utf8 = sql.toUtf8();
    // When preparing fails, SQLite leaves m_statement null, so the throw leaks nothing although
    // the destructor will not run.
    SqliteConnection::check(m_database,
                            sqlite3_prepare_v2(m_database, utf8.constData(), int(utf8.size()), &m_statement, nullptr));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_database(other.m_database)
    , m_statement(other.m_statement)
{
    // Finalizing a null statement does nothing, so only the new owner releases it.
    other.m_statement = nullptr;
}

SqliteStatement &SqliteStatement::bind(int index, int64_t value)
{
    SqliteConnection::check(m_database, sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local buffer is gone before the
    // statement runs.
    SqliteConnection::check(
        m_database, sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QByteArray &value)
{
    // A zero-length blob must still be a blob, not NULL: pass a non-null pointer.
    static const char nothing = 0;
    const char *bytes = value.isEmpty() ? &nothing : value.constData();
    SqliteConnection::check(m_database,
                            sqlite3_bind_blob(m_statement, index, bytes, int(value.size()), SQLITE_TRANSIENT));
    return *this;
}

bool SqliteStatement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    SqliteConnection::check(m_database, result);
    return false;
}

void SqliteStatement::run()
{
    while (step()) { }
}

void SqliteStatement::reset()
{
    // sqlite3_reset repeats the error of the last step, which step() has already thrown, so its
    // result is ignored. It keeps the bindings, hence the separate clearing.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int64_t SqliteStatement::columnInteger(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    // The text must be fetched before its length: fetching may convert the column to UTF-8, and
    // the byte count then describes the converted text. A NULL column gives a null pointer and
    // length 0.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::columnBlob(int column) const
{
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

} // namespace quorvel::store
