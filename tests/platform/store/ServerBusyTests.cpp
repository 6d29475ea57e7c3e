// A write that waits on a row another connection keeps locked (a
// colleague's open transaction) ends at the server's lock time limit with
// its reason, never as if it were saved, and saves nothing.

#include "StoreTest.h"

#include "platform/store/internal/PgConnection.h"
#include "support/TestServer.h"

#include <QTimer>

#include <thread>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

class ServerBusyTest : public StoreTest
{
protected:
    StoreBackendKind backendKind() const override { return StoreBackendKind::Server; }
};

TEST_F(ServerBusyTest, AWriteToARowAnotherConnectionKeepsLockedFailsWithTheReasonAndSavesNothing)
{
    TestServer &server = *TestServer::instance();
    const QString uid = QStringLiteral("waiter");
    // As the app bounds every session's waits, only far shorter, so that the
    // test waits a fraction of a second: the address's own options come
    // after the app's.
    const QByteArray login = server.accountLogin(uid) + " options='-c lock_timeout=200ms'";
    put(QStringLiteral("users/waiter"), {{"fullName", "Before"}});

    PgConnection colleague(server.ownerLogin());
    colleague.execute("BEGIN");
    colleague.execute("UPDATE quorvel.documents SET data = data WHERE collection = 'users' AND document_id = 'waiter'");

    DocumentStore asTheAccount(dataFolder() + QStringLiteral("/account.sqlite"),
                               DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; }));
    const AppError error =
        errorOf(asTheAccount.updateDocument(QStringLiteral("users/waiter"), {{"fullName", "After"}}));
    EXPECT_TRUE(StoreError::is(error, StoreError::DeadlineExceeded)) << error.description().toStdString();
    EXPECT_EQ(error.description(), QStringLiteral("The server was busy and did not save the change in time."));

    colleague.execute("COMMIT");
    EXPECT_EQ(*read(QStringLiteral("users/waiter")).get("fullName"), Value("Before"));
}

// With the app's own waits: the server's lock limit ends the write before
// the client's wait for a reply would give the connection up as silent, so
// the user reads that the server was busy, not that it cannot be reached.
// (Waits the server's 4 s lock limit in real time: a wait on a socket.)
TEST_F(ServerBusyTest, AWriteBehindALockSaysTheServerWasBusyWithTheAppsOwnWaits)
{
    TestServer &server = *TestServer::instance();
    const QString uid = QStringLiteral("patient");
    const QByteArray login = server.accountLogin(uid);
    put(QStringLiteral("users/patient"), {{"fullName", "Before"}});

    PgConnection colleague(server.ownerLogin());
    colleague.execute("BEGIN");
    colleague.execute(
        "UPDATE quorvel.documents SET data = data WHERE collection = 'users' AND document_id = 'patient'");

    DocumentStore asTheAccount(dataFolder() + QStringLiteral("/account.sqlite"),
                               DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; }));
    const AppError error =
        errorOf(asTheAccount.updateDocument(QStringLiteral("users/patient"), {{"fullName", "After"}}));
    EXPECT_TRUE(StoreError::is(error, StoreError::DeadlineExceeded)) << error.description().toStdString();

    colleague.execute("COMMIT");
    EXPECT_EQ(*read(QStringLiteral("users/patient")).get("fullName"), Value("Before"));
}

// A session that lifted its own time limits and left a transaction open
// on a document holds it no longer than the server's bounds: the write
// that ran out of time behind it has the server end that session, then
// saves. The bound is made short here; the server's is 10 s.
class OverdueSessionTest : public ServerBusyTest
{
protected:
    void TearDown() override
    {
        if (TestServer *server = TestServer::instance())
            server->execute(
                "UPDATE quorvel.session_bounds SET idle_in_transaction = DEFAULT, open_transaction = DEFAULT");
        ServerBusyTest::TearDown();
    }
};

TEST_F(OverdueSessionTest, ASessionThatLiftedItsLimitsAndSitsInATransactionIsEndedAndTheWriteSaves)
{
    TestServer &server = *TestServer::instance();
    server.execute("UPDATE quorvel.session_bounds SET idle_in_transaction = '100 ms'");
    const QString uid = QStringLiteral("lifter");
    const QByteArray login = server.accountLogin(uid);
    put(QStringLiteral("users/lifter/recordings/r1"), {{"title", "Before"}});

    PgConnection holder(login);
    holder.execute("SET idle_in_transaction_session_timeout = 0");
    holder.execute("SET statement_timeout = 0");
    holder.execute("BEGIN");
    holder.execute(
        "SELECT quorvel.commit($1, $2)",
        {R"([{"collection": "users/lifter/recordings", "id": "r1", "op": "update", "data": {"title": "Held"}}])",
         R"({"$ts": [1, 0]})"});

    const QByteArray shortWaits = login + " options='-c lock_timeout=200ms'";
    DocumentStore asTheAccount(
        dataFolder() + QStringLiteral("/account.sqlite"),
        DocumentStore::serverBackend([shortWaits](const std::optional<QString> &) { return shortWaits; }));
    try {
        runTask(asTheAccount.updateDocument(QStringLiteral("users/lifter/recordings/r1"), {{"title", "After"}}));
    } catch (const AppError &error) {
        ADD_FAILURE() << "the write failed: " << error.description().toStdString();
    }
    EXPECT_EQ(*read(QStringLiteral("users/lifter/recordings/r1")).get("title"), Value("After"));
    EXPECT_THROW(holder.execute("COMMIT"), AppError);
}

// Nobody needs to write for the bounds to hold: the server's own watch ends
// a session of the account that lifted its limits and holds a document
// locked, idle in its transaction or in a statement that runs on. The
// bounds are made 100 ms here (10 s and 30 s on a team's server); the test
// waits in real time for the server's clock, a fraction of a second.
TEST_F(OverdueSessionTest, ASessionThatLiftedItsLimitsIsEndedByTheClockWithNobodyWriting)
{
    TestServer &server = *TestServer::instance();
    const QString uid = QStringLiteral("sitter");
    const QByteArray login = server.accountLogin(uid);
    put(QStringLiteral("users/sitter/recordings/r1"), {{"title", "Before"}});
    const struct
    {
        const char *name;
        const char *bound;
        const char *lastStatement; // run on a thread: it may not return
    } cases[] = {
        {"idle in its transaction", "idle_in_transaction", "SELECT 1"},
        {"in a statement that runs on", "open_transaction", "SELECT pg_sleep(60)"},
    };
    for (const auto &row : cases) {
        server.execute((QByteArray("UPDATE quorvel.session_bounds SET ") + row.bound + " = '100 ms'").constData());
        PgConnection holder(login, std::chrono::seconds(30));
        const QByteArray pid = holder.execute("SELECT pg_backend_pid()").bytes(0, 0);
        holder.execute("SET idle_in_transaction_session_timeout = 0");
        holder.execute("SET statement_timeout = 0");
        holder.execute("BEGIN");
        holder.execute(
            "SELECT quorvel.commit($1, $2)",
            {R"([{"collection": "users/sitter/recordings", "id": "r1", "op": "update", "data": {"title": "Held"}}])",
             R"({"$ts": [1, 0]})"});
        std::thread last([&holder, &row] {
            try {
                holder.execute(row.lastStatement);
            } catch (const AppError &) {
                // the session was ended meanwhile
            }
        });
        const auto start = std::chrono::steady_clock::now();
        while (server.value("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {pid}) != "0"
               && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto waited = std::chrono::steady_clock::now() - start;
        last.join();
        server.execute((QByteArray("UPDATE quorvel.session_bounds SET ") + row.bound + " = DEFAULT").constData());
        EXPECT_LT(waited, std::chrono::seconds(2)) << row.name;
        EXPECT_THROW(holder.execute("COMMIT"), AppError) << row.name;
        EXPECT_EQ(*read(QStringLiteral("users/sitter/recordings/r1")).get("title"), Value("Before")) << row.name;
    }
}

// A commit whose reply is lost though the server saved it (here: the
// client's wait for the reply is shorter than the server's wait for a lock
// that is released meanwhile) is looked up before it is reported: it is no
// failure, and its name is never applied twice.
TEST_F(ServerBusyTest, ACommitWhoseReplyWasLostIsLookedUpAndNeverAppliedTwice)
{
    TestServer &server = *TestServer::instance();
    const QByteArray login = server.accountLogin(QStringLiteral("lander")) + " options='-c lock_timeout=3s'";
    put(QStringLiteral("users/lander/recordings/r1"), {{"title", "Before"}});

    PgConnection colleague(server.ownerLogin());
    colleague.execute("BEGIN");
    colleague.execute("UPDATE quorvel.documents SET data = data WHERE document_id = 'r1'");
    // Real time: the client's waits are waits on a socket, made short here.
    QTimer::singleShot(std::chrono::milliseconds(600), [&colleague] { colleague.execute("COMMIT"); });

    const ServerWaits shortWaits{std::chrono::milliseconds(300), std::chrono::milliseconds(100)};
    DocumentStore asTheAccount(
        dataFolder() + QStringLiteral("/account.sqlite"),
        DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; }, shortWaits));
    try {
        runTask(asTheAccount.updateDocument(QStringLiteral("users/lander/recordings/r1"), {{"title", "After"}}));
    } catch (const AppError &error) {
        ADD_FAILURE() << "reported failed: " << error.description().toStdString();
    }
    EXPECT_EQ(*read(QStringLiteral("users/lander/recordings/r1")).get("title"), Value("After"));

    // The same name again: nothing is applied a second time.
    PgConnection account(login);
    const QByteArray id = "0123456789abcdef0123456789abcdef";
    const QByteArray now = R"({"$ts": [1, 0]})";
    const QByteArray create = R"([{"collection": "users/lander/recordings", "id": "r2", "op": "replace", "data": {}}])";
    account.execute("SELECT quorvel.commit_once($1, $2, $3)", {id, create, now});
    account.execute("SELECT quorvel.commit($1, $2)",
                    {R"([{"collection": "users/lander/recordings", "id": "r2", "op": "delete"}])", now});
    account.execute("SELECT quorvel.commit_once($1, $2, $3)", {id, create, now});
    EXPECT_FALSE(read(QStringLiteral("users/lander/recordings/r2")).exists());
    EXPECT_EQ(account.execute("SELECT quorvel.commit_landed($1)", {id}).bytes(0, 0), "t");
    EXPECT_EQ(account.execute("SELECT quorvel.commit_landed($1)", {"ffffffffffffffffffffffffffffffff"}).bytes(0, 0),
              "f");
}

} // namespace
