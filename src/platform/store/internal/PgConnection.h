#pragma once

#include "StoreInternals.h"

#include "PgResult.h"

#include <QByteArray>

#include <vector>

struct pg_conn;

namespace quorvel::store {

// One connection to a PostgreSQL server through libpq. Every statement is
// fixed text with its values as bound parameters ($1, $2, ...), so nothing
// from outside ever becomes SQL. Errors become the store's AppErrors by
// their SQLSTATE: 42501 permission denied, P0002 not found, 22xxx invalid
// argument, a lock or statement timeout deadline exceeded; a lost or
// refused connection is unavailable. Messages never
// carry the parameters, which may be private text. A login the server
// refuses (it asked for a password) is unauthenticated.
class PgConnection
{
public:
    // `conninfo`: libpq's "key=value ..." or a postgresql:// URI. Waits at
    // most connectTimeoutSeconds unless it says otherwise. Throws
    // unavailable when the server cannot be reached, unauthenticated when
    // it refuses the login.
    explicit PgConnection(const QByteArray &conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    PgResult execute(const char *sql, const std::vector<QByteArray> &parameters = {});

    // The SCRAM-SHA-256 verifier of `password` (salted and hashed here), what
    // the server keeps instead of a password.
    QByteArray scramVerifier(const QByteArray &password);

    // False once the connection was lost: it is of no further use.
    bool isUsable() const;
    // Reads what the server sent meanwhile (without waiting), so that a
    // connection the server closed is found lost; then isUsable().
    bool checkAlive();

    // Starts receiving the notices of `channel` (a fixed name of this code).
    // A listen belongs to this connection: a new one hears nothing until
    // it is asked to listen itself.
    void listen(const char *channel);
    // Stops receiving notices.
    void unlisten();
    bool isListening() const { return m_listening; }
    // Reads what the server sent meanwhile, without waiting; true when a
    // notice came from another connection (this one's own commits notify
    // it too). Throws unavailable when the connection is lost.
    bool takeForeignNotices();

    static constexpr int connectTimeoutSeconds = 5;

private:
    pg_conn *m_connection;
    bool m_listening = false;
};

} // namespace quorvel::store
