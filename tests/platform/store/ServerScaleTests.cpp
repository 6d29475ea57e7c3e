// The shared server with many documents and many apps: a read takes the
// index of its own collection whatever a session's plan cache does, and a
// commit makes only the listeners it can affect read again.

#include "platform/store/internal/PgConnection.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

class ServerScaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = TestServer::instance();
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        server->clear();
    }

    TestServer *server = nullptr;
};

// Index scans of the session's open transaction.
int scansOf(PgConnection &session, const char *index)
{
    return session.execute("SELECT pg_stat_get_xact_numscans($1::regclass)", {index}).text(0, 0).toInt();
}

TEST_F(ServerScaleTest, AReadWithoutFilterStaysOnTheCollectionsIndexAfterManyCalls)
{
    // A team's rooms, a chat of 16 messages and an empty one; the
    // statistics as autovacuum would gather them.
    server->execute("INSERT INTO quorvel.documents SELECT 'chatrooms', 'r' || i, jsonb_build_object("
                    "'participantIds', jsonb_build_array('u' || i % 50), 'chatTitle', 'Room ' || i) "
                    "FROM generate_series(1, 2000) AS i");
    server->execute("INSERT INTO quorvel.documents SELECT 'messages/ann/c1', 'm' || i, jsonb_build_object("
                    "'messageText', 'Message ' || i) FROM generate_series(1, 16) AS i");
    server->execute("ANALYZE quorvel.documents");

    // The generic plan a session turns to after a few calls, at once.
    PgConnection session(server->ownerLogin());
    session.execute("BEGIN");
    session.execute("SET LOCAL plan_cache_mode = force_generic_plan");
    const struct
    {
        const char *collection;
        int documents;
    } chats[] = {{"messages/ann/c1", 16}, {"messages/ann/c2", 0}};
    constexpr int calls = 10;
    for (const auto &chat : chats) {
        for (int call = 0; call < calls; ++call) {
            EXPECT_EQ(
                session.execute("SELECT count(*) FROM quorvel.query($1, '{}')", {chat.collection}).text(0, 0).toInt(),
                chat.documents)
                << chat.collection;
        }
    }
    EXPECT_EQ(scansOf(session, "quorvel.documents_fields"), 0) << "the field index holds every team's documents";
    EXPECT_GE(scansOf(session, "quorvel.documents_pkey") + scansOf(session, "quorvel.documents_tree"),
              calls * int(std::size(chats)));
    session.execute("COMMIT");
}

} // namespace
