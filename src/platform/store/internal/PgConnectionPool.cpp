/*
 * Lends idle connections out by their connection string: take() removes one from the shared map,
 * so no two callers hold it, and giveBack() puts it in again.
 */
#include "PgConnectionPool.h"

#include <map>
#include <mutex>

namespace quorvel::store {

namespace {

struct Idle
{
    std::mutex mutex;
    std::multimap<QByteArray, std::unique_ptr<PgConnection>> connections;
};

Idle &idle()
{
    static Idle pool;
    return pool;
}

} // namespace

std::unique_ptr<PgConnection> PgConnectionPool::take(const QByteArray &conninfo, std::chrono::milliseconds replyTimeout)
{
    {
        const std::lock_guard lock(idle().mutex);
        const auto it = idle().connections.find(conninfo);
        if (it != idle().connections.end()) {
            std::unique_ptr<PgConnection> connection = std::move(it->second);
            idle().connections.erase(it);
            // Only one idle connection is tried; a dead one is closed here and a new one made.
            if (connection->checkAlive()) {
                // It still carries its last user's timeout.
                connection->setReplyTimeout(replyTimeout);
                return connection;
            }
        }
    }
    // Outside the lock, since connecting may take seconds.
    return std::make_unique<PgConnection>(conninfo, replyTimeout);
}

void PgConnectionPool::giveBack(const QByteArray &conninfo, std::unique_ptr<PgConnection> connection)
{
    if (!connection || !connection->isUsable())
        return;
    const std::lock_guard lock(idle().mutex);
    // When full, the connection is closed instead.
    if (idle().connections.size() < maximumIdle)
        idle().connections.emplace(conninfo, std::move(connection));
}

} // namespace quorvel::store
