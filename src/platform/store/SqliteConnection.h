#pragma once

#include "SqliteStatement.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <memory>

struct sqlite3;

namespace quorvel::store {

// One SQLite connection, used by one thread at a time. Failures become
// AppErrors of the store's domain: a busy or locked file is "unavailable", a
// damaged one "data loss", anything else "internal". The document store and
// the accounts both talk to SQLite through it.
class SqliteConnection
{
public:
    // How long a statement waits for another connection's lock before it
    // fails as busy: writers of other processes hold it only briefly.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    // Opens (creating when missing) the database file. The program opens the
    // store's file only through DocumentStore or StoreFile, whose one opener
    // makes it owner-only without ever opening it outside SQLite.
    explicit SqliteConnection(const QString &path, std::chrono::milliseconds busyTimeout = defaultBusyTimeout);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs fixed SQL without parameters (schema, pragmas, transactions).
    void execute(const char *sql);

    // A statement prepared once and reused, lent for one use: it is reset when
    // the lease ends, so a half-read result never keeps a read open.
    class Lease
    {
    public:
        explicit Lease(std::shared_ptr<SqliteStatement> statement)
            : m_statement(std::move(statement))
        {
        }
        ~Lease() { m_statement->reset(); }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        SqliteStatement *operator->() const { return m_statement.get(); }
        SqliteStatement &operator*() const { return *m_statement; }

    private:
        std::shared_ptr<SqliteStatement> m_statement;
    };
    // While the cached statement of `sql` is lent out (a read nested in
    // another, such as an access rule's query during a query of the same
    // shape), the nested use gets a statement of its own.
    Lease cached(const QString &sql);

    // Throws the AppError for a failed SQLite result code.
    static void check(sqlite3 *database, int resultCode);

private:
    sqlite3 *m_database = nullptr;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_statements;
};

} // namespace quorvel::store
