// A server that cannot be reached, or goes away mid-session: calls fail as
// unavailable with a message saying so, a write made meanwhile is refused
// (never queued, never lost silently), listeners keep trying, and the next
// call connects again.

#include "StoreTest.h"

#include "support/TestServer.h"

#include <atomic>
#include <memory>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

class ServerOutageTest : public StoreTest
{
protected:
    StoreBackendKind backendKind() const override { return StoreBackendKind::Server; }

    // Ends every connection to this process's database but the owner's own,
    // as a server restart would, and waits until they are gone (so that an
    // idle connection kept for reuse is found lost, not handed out dying).
    void dropConnections()
    {
        TestServer::instance()->execute("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity"
                                        " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    }
};

void expectUnavailable(const AppError &error)
{
    EXPECT_TRUE(StoreError::is(error, StoreError::Unavailable)) << error.description().toStdString();
    EXPECT_TRUE(error.description().contains(QStringLiteral("cannot be reached"))) << error.description().toStdString();
}

TEST_F(ServerOutageTest, AWrongAddressSaysTheServerCannotBeReached)
{
    DocumentStore nowhere(databasePath(), DocumentStore::serverBackend([](const std::optional<QString> &) {
                              return QByteArray("host=/nonexistent/quorvel dbname=quorvel");
                          }));
    expectUnavailable(errorOf(nowhere.getDocument("rooms/r")));
    expectUnavailable(errorOf(nowhere.setDocument("rooms/r", {{"a", 1}})));
}

TEST_F(ServerOutageTest, AWriteWhileTheConnectionIsGoneIsRefusedAndTheNextOneConnectsAgain)
{
    put("rooms/r", {{"n", 1}});
    dropConnections();
    expectUnavailable(errorOf(store().setDocument("rooms/r", {{"n", 2}})));
    EXPECT_EQ(*read("rooms/r").get("n"), Value(1)); // connected again; the refused write is not there
    put("rooms/r", {{"n", 3}});
    EXPECT_EQ(*read("rooms/r").get("n"), Value(3));
}

TEST_F(ServerOutageTest, AListenerLivesThroughALostConnection)
{
    QueryRecorder recorder;
    const ListenerRegistration registration =
        store().addSnapshotListener(Query("rooms"), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));
    dropConnections();
    const std::unique_ptr<DocumentStore> other = makeStore();
    runTask(other->setDocument("rooms/late", {{"n", 1}}));
    // The lost connection hears no notice of the other's commit. Whoever
    // finds it lost first (the watching poll, or this write, which is then
    // refused), the next call connects again and the listener reads anew.
    try {
        runTask(store().setDocument("rooms/own", {{"n", 2}}));
    } catch (const AppError &error) {
        expectUnavailable(error);
        put("rooms/own", {{"n", 2}});
    }
    ASSERT_TRUE(processEventsUntil([&] { return !recorder.snapshots.empty() && recorder.lastIds().size() == 2; }));
    EXPECT_TRUE(registration.isActive());
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(ServerOutageTest, AListenerHearsOtherConnectionsAgainAfterItsConnectionWasEnded)
{
    QueryRecorder recorder;
    const ListenerRegistration registration =
        store().addSnapshotListener(Query("rooms"), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));
    dropConnections(); // the listening connection among them
    // Without a write of its own, the listener connects again: what another
    // connection commits meanwhile arrives, and so does what it commits later.
    const std::unique_ptr<DocumentStore> other = makeStore();
    runTask(other->setDocument("rooms/meanwhile", {{"n", 1}}));
    ASSERT_TRUE(processEventsUntil([&] { return recorder.lastIds() == QStringList{"meanwhile"}; }));
    runTask(other->setDocument("rooms/later", {{"n", 2}}));
    ASSERT_TRUE(processEventsUntil([&] { return recorder.lastIds().size() == 2; }));
    EXPECT_TRUE(registration.isActive());
    EXPECT_TRUE(recorder.errors.empty());
}

// The server stops for a while: the listener keeps trying on the
// application's clock, the store says it waits after busyNoticeAfter, and
// once the server is back the listener has what changed meanwhile, the
// notice is gone and later commits of others arrive as before.
TEST_F(ServerOutageTest, AListenerWaitsForAServerThatWentAwayAndCatchesUpWhenItIsBack)
{
    const QByteArray owner = TestServer::instance()->ownerLogin();
    auto serverUp = std::make_shared<std::atomic_bool>(true);
    DocumentStore listening(
        databasePath(), DocumentStore::serverBackend([owner, serverUp](const std::optional<QString> &) {
            return serverUp->load() ? owner : QByteArray("host=/nonexistent/quorvel dbname=quorvel");
        }));
    std::vector<bool> busyChanges;
    QObject::connect(&listening, &DocumentStore::busyChanged, [&](bool busy) { busyChanges.push_back(busy); });
    QueryRecorder recorder;
    const ListenerRegistration registration =
        listening.addSnapshotListener(Query("rooms"), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));

    serverUp->store(false);
    dropConnections();
    const std::unique_ptr<DocumentStore> other = makeStore();
    runTask(other->setDocument("rooms/meanwhile", {{"n", 1}}));
    ASSERT_TRUE(processEventsUntil([&] {
        clock().advance(std::chrono::seconds(1));
        return listening.isBusy();
    }));
    EXPECT_EQ(busyChanges, std::vector<bool>{true});
    EXPECT_EQ(recorder.snapshots.size(), 1u);

    serverUp->store(true);
    ASSERT_TRUE(processEventsUntil([&] {
        clock().advance(std::chrono::seconds(1));
        return !recorder.lastIds().isEmpty();
    }));
    EXPECT_EQ(recorder.lastIds(), QStringList{"meanwhile"});
    EXPECT_FALSE(listening.isBusy());
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    runTask(other->setDocument("rooms/after", {{"n", 2}}));
    ASSERT_TRUE(processEventsUntil([&] { return recorder.lastIds().size() == 2; }));
    EXPECT_TRUE(registration.isActive());
    EXPECT_TRUE(recorder.errors.empty());
}

} // namespace
