#pragma once

#include "StoreInternals.h"

#include "PgResult.h"

#include "platform/system/AppError.h"

#include <QByteArray>

#include <chrono>
#include <vector>

struct pg_conn;

namespace quorvel::store {

// One connection to a PostgreSQL server through libpq. Every statement is
// fixed text with its values as bound parameters ($1, $2, ...), so nothing
// from outside ever becomes SQL. Errors become the store's AppErrors by
// their SQLSTATE: 42501 permission denied, P0002 not found, 22xxx invalid
// argument, a lock or statement timeout deadline exceeded; a lost
// connection, or one that stays silent, is unavailable.
// Messages never carry the parameters, which may be private text, nor
// libpq's own words: those go to the log. A login the server refuses (it
// asked for a password, or the role may not log in) is unauthenticated.
//
// A connection whose peer went silent looks alive to libpq: the operating
// system's keepalives find a peer that no longer answers at all, and every
// wait for a reply is bounded by replyTimeout (a peer that still takes the
// bytes but never answers, such as a stuck proxy). A connection that ran
// out of time is lost: of no further use.
class PgConnection
{
public:
    // `conninfo`: libpq's "key=value ..." or a postgresql:// URI. Waits at
    // most connectTimeoutSeconds unless it says otherwise. Throws
    // unavailable when the server cannot be reached, unauthenticated when
    // it refuses the login.
    explicit PgConnection(const QByteArray &conninfo, std::chrono::milliseconds replyTimeout = defaultReplyTimeout);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    PgResult execute(const char *sql, const std::vector<QByteArray> &parameters = {});
    // One round trip with nothing to do: proves the server still answers.
    // Throws unavailable (and the connection is lost) when it does not.
    void ping();

    // How long a wait for the server's next bytes may last.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }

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
    // Reads what the server sent meanwhile, without waiting; the payloads of
    // the notices that came from other connections (this one's own commits
    // notify it too). Throws unavailable when the connection is lost.
    std::vector<QByteArray> takeForeignNotices();

    // What every session of the app starts with (libpq's `options`), over
    // whatever defaults a role or the database was given.
    static QByteArray sessionSettings();
    // The server's time limits of every session the app starts: a row
    // another session keeps locked is waited for lockTimeout, a statement
    // runs at most statementTimeout, a transaction left open idle ends the
    // session after idleInTransactionTimeout. Both the lock wait and the
    // statement end before the default reply wait (5 s), so that the server
    // always answers a live connection in time: a write behind another's
    // lock, or a statement the server took too long for, fails with the
    // server's reason (busy) rather than as a silent server. The app's
    // statements take a fraction of a second.
    static constexpr std::chrono::milliseconds lockTimeout{4000};
    static constexpr std::chrono::milliseconds statementTimeout{4500};
    static constexpr std::chrono::milliseconds idleInTransactionTimeout{10000};

    static constexpr int connectTimeoutSeconds = 5;
    static constexpr std::chrono::milliseconds defaultReplyTimeout{5000};
    // The operating system's probes of an idle connection: the first after
    // keepaliveIdleSeconds of quiet, then every keepaliveIntervalSeconds;
    // keepaliveCount unanswered ones, or sent data unacknowledged for
    // userTimeoutMilliseconds, end it.
    static constexpr int keepaliveIdleSeconds = 2;
    static constexpr int keepaliveIntervalSeconds = 1;
    static constexpr int keepaliveCount = 3;
    static constexpr int userTimeoutMilliseconds = 5000;

private:
    // Sends what libpq holds and waits until the reply is complete, each
    // wait for the socket bounded by the reply timeout.
    void awaitReply();
    void waitForSocket(bool writing);
    // Marks the connection lost and gives the error to throw.
    AppError lost(const QString &detail);

    pg_conn *m_connection;
    std::chrono::milliseconds m_replyTimeout;
    bool m_lost = false;
    bool m_listening = false;
};

} // namespace quorvel::store
