#pragma once

#include "StoreInternals.h"

#include "PgConnection.h"

#include <QByteArray>

#include <memory>

namespace quorvel::store {

// The idle server connections of this program, by connection parameters,
// so that a store made again (at sign-in, or in every test) finds a
// connection whose server session is already warm instead of logging in
// anew. Thread-safe; a connection is used by one thread at a time.
class PgConnectionPool
{
public:
    // An idle connection made with `conninfo`, or a new one (throws
    // unavailable when the server cannot be reached), waiting at most
    // `replyTimeout` for each reply.
    static std::unique_ptr<PgConnection>
    take(const QByteArray &conninfo, std::chrono::milliseconds replyTimeout = PgConnection::defaultReplyTimeout);
    // Keeps a usable connection for the next take(); it must listen to nothing.
    static void giveBack(const QByteArray &conninfo, std::unique_ptr<PgConnection> connection);

    static constexpr size_t maximumIdle = 16;
};

} // namespace quorvel::store
