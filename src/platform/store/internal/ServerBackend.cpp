#include "ServerBackend.h"

#include "JsonDocumentCodec.h"
#include "PgConnectionPool.h"
#include "QueryCollector.h"
#include "ServerRequests.h"
#include "StoreReader.h"

#include "platform/store/StoreError.h"

#include <QUuid>

#include <algorithm>

namespace quorvel::store {

namespace {

// The server decided what the account reads: the collector's rules let
// everything through and look nothing up.
class NoLookups final : public DocumentLookup
{
public:
    std::optional<Map> before(const DocumentPath &) const override { return std::nullopt; }
    std::optional<Map> after(const DocumentPath &) const override { return std::nullopt; }
    std::vector<DocumentSnapshot> queryBefore(const Query &) const override { return {}; }
};

} // namespace

ServerBackend::ServerBackend(DocumentStore::ServerLogin login, ServerWaits waits)
    : m_login(std::move(login))
    , m_waits(waits)
{
}

ServerBackend::~ServerBackend()
{
    for (auto &[conninfo, connection] : m_connections) {
        try {
            if (connection->isListening())
                connection->unlisten();
            PgConnectionPool::giveBack(conninfo, std::move(connection));
        } catch (const AppError &) {
            // Lost meanwhile: closed with the backend.
        }
    }
}

PgConnection &ServerBackend::connectionFor(const std::optional<QString> &uid)
{
    const QByteArray conninfo = m_login(uid);
    auto it = m_connections.find(conninfo);
    if (it != m_connections.end() && !it->second->isUsable()) {
        forget(conninfo);
        it = m_connections.end();
    }
    if (it == m_connections.end()) {
        if (m_connections.size() >= keptConnections)
            m_connections.clear();
        it = m_connections.emplace(conninfo, PgConnectionPool::take(conninfo, m_waits.replyTimeout)).first;
    }
    if (conninfo != m_current) {
        // Only the connection in use listens: while watching, commits made
        // before the next one listens go unnoticed.
        if (m_watching && !m_current.isEmpty())
            m_missedNotices = true;
        if (PgConnection *previous = current(); previous && previous->isListening()) {
            try {
                previous->unlisten();
            } catch (const AppError &) {
                // Lost meanwhile: it hears nothing anyway.
            }
        }
        m_current = conninfo;
    }
    PgConnection &connection = *it->second;
    // Another account's connection, a new one after the last was lost
    // (forget), or the first, which reads nothing before it listens: only
    // the others missed notices, marked above and in forget().
    if (m_watching && !connection.isListening())
        connection.listen(channel);
    return connection;
}

PgConnection *ServerBackend::current()
{
    const auto it = m_connections.find(m_current);
    return it != m_connections.end() && it->second->isUsable() ? it->second.get() : nullptr;
}

void ServerBackend::forget(const QByteArray &conninfo)
{
    const auto it = m_connections.find(conninfo);
    if (it == m_connections.end())
        return;
    // The notices it would have brought are lost with it: the listeners
    // read again, which connects anew (or, while the server is away, fails
    // and retries on the listeners' own schedule).
    if (it->second->isListening())
        m_missedNotices = true;
    m_connections.erase(it);
}

// Runs `work` on the account's connection; a connection found lost on the
// way is dropped, so the next call connects again.
template<typename Work>
auto ServerBackend::call(const std::optional<QString> &uid, Work work)
{
    try {
        auto result = work(connectionFor(uid));
        heard();
        return result;
    } catch (const AppError &) {
        if (!current())
            forget(m_current);
        throw;
    }
}

// A role that may not read at all (the anonymous one, signed out) is
// refused the call itself: it reads nothing, as a query leaves out what a
// caller may not read.
template<typename Work>
std::optional<PgResult> ServerBackend::readableRows(const std::optional<QString> &uid, Work work)
{
    try {
        return call(uid, work);
    } catch (const AppError &error) {
        if (StoreError::is(error, StoreError::PermissionDenied))
            return std::nullopt;
        throw;
    }
}

DocumentSnapshot ServerBackend::document(const QString &path, const AccessContext &access)
{
    const DocumentPath documentPath = DocumentPath::fromString(path);
    const QByteArray json = call(access.uid(), [&](PgConnection &connection) {
        return connection
            .execute("SELECT quorvel.get($1, $2)",
                     {documentPath.collection().toString().toUtf8(), documentPath.documentId().toUtf8()})
            .bytes(0, 0);
    });
    if (json == "null")
        return DocumentSnapshot(documentPath, std::nullopt);
    return DocumentSnapshot(documentPath, JsonDocumentCodec::decode(json, documentPath));
}

std::vector<DocumentSnapshot> ServerBackend::query(const Query &query, const AccessContext &access)
{
    query.checkValid();
    const std::optional<PgResult> rows = readableRows(access.uid(), [&](PgConnection &connection) {
        return connection.execute("SELECT document_id, data FROM quorvel.query($1, $2)",
                                  {query.collection().toString().toUtf8(), ServerRequests::containmentFilter(query)});
    });
    if (!rows)
        return {};
    // The server left out what the account may not read; the collector
    // checks the filters, sorts and cuts to the limit.
    const AccessContext everything;
    const NoLookups noLookups;
    QueryCollector collector(query, everything, noLookups, QueryPlan());
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QByteArray json = rows->bytes(row, 1);
        collector.offer(rows->text(row, 0),
                        [&](const DocumentPath &path) { return JsonDocumentCodec::decode(json, path); }, {});
    }
    return collector.finish();
}

std::vector<DocumentPath> ServerBackend::documentTree(const QString &path, const AccessContext &access)
{
    const DocumentPath root = DocumentPath::fromString(path);
    const std::optional<PgResult> rows = readableRows(access.uid(), [&](PgConnection &connection) {
        return connection.execute("SELECT collection, document_id FROM quorvel.tree($1)", {root.toString().toUtf8()});
    });
    std::vector<DocumentPath> paths;
    for (int row = 0; rows && row < rows->rowCount(); ++row) {
        try {
            paths.push_back(StoreReader::storedPath(rows->text(row, 0), rows->text(row, 1)));
        } catch (const AppError &error) {
            StoreReader::skipDamaged(error);
        }
    }
    return paths;
}

std::vector<DocumentPath> ServerBackend::commit(const std::vector<DocumentWrite> &writes, const AccessContext &access,
                                                const Timestamp &now)
{
    // The commit's name: the server applies a name once, and says whether
    // it saved it when the reply was lost.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::Id128);
    const auto commitOnce = [&] {
        call(access.uid(), [&](PgConnection &connection) {
            return connection.execute("SELECT quorvel.commit_once($1, $2, $3)",
                                      {id, ServerRequests::writes(writes), ServerRequests::time(now)});
        });
    };
    try {
        try {
            commitOnce();
        } catch (const AppError &error) {
            // Behind a lock past the time limit: the session holding it may
            // have lifted its own limits and left its transaction open. The
            // server ends such sessions when asked; the commit saved
            // nothing, so it is tried once more when one was ended.
            if (StoreError::is(error, StoreError::DeadlineExceeded) && endOverdueSessions(access.uid()))
                commitOnce();
            // The request may have reached the server and the reply been
            // lost: a commit that landed is no failure (and a retry of the
            // user's would write it twice).
            else if (!StoreError::is(error, StoreError::Unavailable) || !commitLanded(access.uid(), id))
                throw;
        }
    } catch (const AppError &error) {
        // The commit is one transaction: it was rolled back, nothing is saved.
        if (StoreError::is(error, StoreError::DeadlineExceeded))
            throw StoreError::deadlineExceeded(
                QStringLiteral("The server was busy and did not save the change in time."));
        throw;
    }
    std::vector<DocumentPath> touched;
    for (const DocumentWrite &write : writes) {
        if (std::find(touched.begin(), touched.end(), write.path()) == touched.end())
            touched.push_back(write.path());
    }
    return touched;
}

bool ServerBackend::endOverdueSessions(const std::optional<QString> &uid)
{
    try {
        const PgResult ended = call(
            uid, [](PgConnection &connection) { return connection.execute("SELECT quorvel.end_overdue_sessions()"); });
        return ended.rowCount() > 0 && ended.text(0, 0).toInt() > 0;
    } catch (const AppError &) {
        // A server set up before this function, or a role that may not
        // call it: the write's own failure is what the caller hears.
        return false;
    }
}

bool ServerBackend::commitLanded(const std::optional<QString> &uid, const QByteArray &id)
{
    try {
        const PgResult landed = call(uid, [&](PgConnection &connection) {
            // The server answers once a commit of the id still in flight
            // has ended, within its lock limit: waited for longer.
            connection.setReplyTimeout(std::max(m_waits.replyTimeout, PgConnection::lockTimeout + lookUpMargin));
            try {
                PgResult result = connection.execute("SELECT quorvel.commit_landed($1)", {id});
                connection.setReplyTimeout(m_waits.replyTimeout);
                return result;
            } catch (const AppError &) {
                connection.setReplyTimeout(m_waits.replyTimeout);
                throw;
            }
        });
        return landed.rowCount() > 0 && landed.text(0, 0) == QLatin1String("t");
    } catch (const AppError &) {
        // Not answered: the commit's own failure is what the caller hears.
        return false;
    }
}

void ServerBackend::startWatching()
{
    m_watching = true;
    if (PgConnection *connection = current(); connection && !connection->isListening())
        connection->listen(channel);
}

void ServerBackend::stopWatching()
{
    m_watching = false;
    if (PgConnection *connection = current(); connection && connection->isListening())
        connection->unlisten();
}

ForeignChanges ServerBackend::foreignChanges()
{
    if (const auto it = m_connections.find(m_current); it != m_connections.end()) {
        try {
            for (const QByteArray &payload : it->second->takeForeignNotices())
                m_foreignChanges.addNotice(payload);
            checkQuiet(*it->second);
        } catch (const AppError &) {
            // Lost (the server went away or ended it): nothing would ever
            // be heard on it again.
            forget(m_current);
        }
    }
    if (std::exchange(m_missedNotices, false))
        m_foreignChanges.add(ForeignChanges::everything());
    return std::exchange(m_foreignChanges, ForeignChanges());
}

void ServerBackend::checkQuiet(PgConnection &connection)
{
    // Only the listening connection waits for news unasked; the others are
    // checked by the next call's bounded wait.
    if (!connection.isListening() || !m_lastHeard
        || std::chrono::steady_clock::now() - *m_lastHeard < m_waits.quietCheckAfter)
        return;
    connection.ping();
    heard();
}

std::chrono::milliseconds ServerBackend::unheardFor() const
{
    if (!m_lastHeard)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *m_lastHeard);
}

} // namespace quorvel::store
