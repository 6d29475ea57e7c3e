#pragma once

#include "StoreInternals.h"

#include "PgConnection.h"
#include "StoreBackend.h"

#include "platform/store/DocumentStore.h"

#include <map>
#include <memory>
#include <optional>

namespace quorvel::store {

// The server backend: the documents on a shared PostgreSQL server (schema
// and functions in server/*.sql), reached through libpq as the signed-in
// account's own login role, so that the server, not this program, decides
// what the account reads and writes: the access rules installed in the
// store are not consulted here. Reads and commits call the server's
// functions; listeners learn of other connections' commits from the
// server's notices, each of which names one changed document by the keys
// of its collection and path (ForeignChanges), so that only the listeners
// it may affect read again.
//
// A lost connection fails the call in progress as unavailable and is made
// again by the next one; commits are never retried by themselves. While
// watching, the connection in use listens for notices, a new one as soon as
// it is made; a lost listening connection (found by the poll or by a call)
// counts as a foreign change, so that the listeners read again: that
// connects anew and listens, and they get what changed while none listened.
//
// A silent connection looks alive: the listening one is pinged after
// waits.quietCheckAfter without a reply, and every reply is awaited at most
// waits.replyTimeout (PgConnection); one that does not answer is lost, as
// above.
class ServerBackend final : public StoreBackend
{
public:
    ServerBackend(DocumentStore::ServerLogin login, ServerWaits waits = {});
    // Hands its connections to PgConnectionPool.
    ~ServerBackend() override;

    DocumentSnapshot document(const QString &path, const AccessContext &access) override;
    std::vector<DocumentSnapshot> query(const Query &query, const AccessContext &access) override;
    std::vector<DocumentPath> documentTree(const QString &path, const AccessContext &access) override;
    std::vector<DocumentPath> commit(const std::vector<DocumentWrite> &writes, const AccessContext &access,
                                     const Timestamp &now) override;

    void startWatching() override;
    void stopWatching() override;
    ForeignChanges foreignChanges() override;
    std::chrono::milliseconds pollInterval() const override { return std::chrono::milliseconds(25); }
    std::chrono::milliseconds unheardFor() const override;

    static constexpr const char *channel = "quorvel_documents";

private:
    // The connection as the account of `uid`, made when missing or lost.
    // Connections of the accounts used before are kept (a few), so that
    // switching back costs no new login.
    PgConnection &connectionFor(const std::optional<QString> &uid);
    PgConnection *current();
    // Drops a lost connection.
    void forget(const QByteArray &conninfo);
    // Pings the listening connection when the server has said nothing for a while.
    void checkQuiet(PgConnection &connection);
    void heard() { m_lastHeard = std::chrono::steady_clock::now(); }
    template<typename Work>
    auto call(const std::optional<QString> &uid, Work work);
    // Asks the server to end the app sessions that hold their transaction
    // open past its bounds; true when it ended one.
    bool endOverdueSessions(const std::optional<QString> &uid);
    // Whether the commit named `id`, whose reply was lost, was saved; false
    // when the server does not say.
    bool commitLanded(const std::optional<QString> &uid, const QByteArray &id);
    static constexpr std::chrono::milliseconds lookUpMargin{1000};
    // The rows `work` reads; none when the role may not read at all.
    template<typename Work>
    std::optional<PgResult> readableRows(const std::optional<QString> &uid, Work work);

    const DocumentStore::ServerLogin m_login;
    const ServerWaits m_waits;
    // When the server last answered; unset before the first answer.
    std::optional<std::chrono::steady_clock::time_point> m_lastHeard;
    std::map<QByteArray, std::unique_ptr<PgConnection>> m_connections; // by connection parameters
    QByteArray m_current;
    static constexpr size_t keptConnections = 8;
    bool m_watching = false;
    // What the notices of other connections named since the last poll.
    ForeignChanges m_foreignChanges;
    // Set when notices may have been missed (no connection listened for a
    // while): everything may have changed.
    bool m_missedNotices = false;
};

} // namespace quorvel::store
