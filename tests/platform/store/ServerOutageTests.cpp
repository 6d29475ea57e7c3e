// A server that cannot be reached, or goes away mid-session: calls fail as
// unavailable with a message saying so, a write made meanwhile is refused
// (never queued, never lost silently), listeners keep trying, and the next
// call connects again.

#include "HoldingProxy.h"
#include "StoreTest.h"

#include "platform/store/ServerAccounts.h"
#include "support/TestServer.h"

#include <QCoreApplication>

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

    // Once the server answers again (the clock advanced by `step` at a time):
    // the listener of "rooms" on `listening` has "meanwhile", which `other`
    // wrote while it was away, the store no longer waits, and `other`'s next
    // commit arrives as before.
    void catchesUp(DocumentStore &listening, QueryRecorder &recorder, const std::vector<bool> &busyChanges,
                   DocumentStore &other, std::chrono::milliseconds step)
    {
        ASSERT_TRUE(processEventsUntil([&] {
            clock().advance(step);
            return !recorder.lastIds().isEmpty();
        }));
        EXPECT_EQ(recorder.lastIds(), QStringList{"meanwhile"});
        EXPECT_FALSE(listening.isBusy());
        EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
        runTask(other.setDocument("rooms/after", {{"n", 2}}));
        ASSERT_TRUE(processEventsUntil([&] { return recorder.lastIds().size() == 2; }));
        EXPECT_TRUE(recorder.errors.empty());
    }
};

void expectUnavailable(const AppError &error)
{
    EXPECT_TRUE(StoreError::is(error, StoreError::Unavailable)) << error.description().toStdString();
    // In the app's words; libpq's own ("Is the server running ...?") go to the log.
    EXPECT_EQ(error.description(), QStringLiteral("The server cannot be reached right now."));
}

// The local socket of the test server (scripts/test-postgres.sh names its
// folder as the host).
QByteArray testServerSocket()
{
    for (const QByteArray &parameter : qgetenv("QUORVEL_TEST_POSTGRES").split(' ')) {
        if (parameter.startsWith("host="))
            return parameter.mid(5) + "/.s.PGSQL.5432";
    }
    return {};
}

// Whether `snapshot` holds the field `field` with `value`.
bool hasField(const std::optional<DocumentSnapshot> &snapshot, const char *field, const Value &value)
{
    return snapshot && snapshot->exists() && snapshot->get(field) && *snapshot->get(field) == value;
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
    ASSERT_NO_FATAL_FAILURE(catchesUp(listening, recorder, busyChanges, *other, std::chrono::seconds(1)));
    EXPECT_TRUE(registration.isActive());
}

// The connection stays open but the server's bytes stop coming (a proxy or
// network that holds them): the store finds it silent by itself, says it
// waits, and once the server answers again the listener has what changed
// meanwhile and hears later commits.
TEST_F(ServerOutageTest, ASilentConnectionIsFoundAndTheListenerCatchesUpWhenTheServerAnswersAgain)
{
    HoldingProxy proxy(testServerSocket());
    const QByteArray throughProxy =
        TestServer::instance()->ownerLogin() + " host=127.0.0.1 port=" + QByteArray::number(proxy.port());
    // Short waits on the sockets keep the test's real waits short.
    const ServerWaits waits{std::chrono::milliseconds(300), std::chrono::milliseconds(100)};
    DocumentStore listening(
        databasePath(),
        DocumentStore::serverBackend([throughProxy](const std::optional<QString> &) { return throughProxy; }, waits));
    std::vector<bool> busyChanges;
    QObject::connect(&listening, &DocumentStore::busyChanged, [&](bool busy) { busyChanges.push_back(busy); });
    QueryRecorder recorder;
    const ListenerRegistration registration =
        listening.addSnapshotListener(Query("rooms"), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));

    proxy.hold();
    const std::unique_ptr<DocumentStore> other = makeStore();
    runTask(other->setDocument("rooms/meanwhile", {{"n", 1}}));
    ASSERT_TRUE(processEventsUntil(
        [&] {
            clock().advance(std::chrono::milliseconds(100));
            return listening.isBusy();
        },
        1000));
    EXPECT_EQ(recorder.snapshots.size(), 1u);

    proxy.resume();
    ASSERT_NO_FATAL_FAILURE(catchesUp(listening, recorder, busyChanges, *other, std::chrono::milliseconds(100)));
    EXPECT_TRUE(registration.isActive());
}

// This computer's login is refused (ended or disabled on the server): the
// listener lives on and keeps trying, the store says the login was refused
// at once, and once the login is allowed again the listener catches up.
TEST_F(ServerOutageTest, AListenerWaitsThroughARefusedLoginAndCatchesUpWhenItIsAllowedAgain)
{
    const ServerAddress address(TestServer::instance()->address());
    const QString email = QStringLiteral("refused%1@example.org").arg(QCoreApplication::applicationPid());
    const DeviceLogin login =
        ServerAccounts(address).signUp(email, QStringLiteral("password"), [&](const QString &uid) {
            return std::vector<DocumentWrite>{
                DocumentWrite::set("users/" + uid, Map{{"email", Value(email)}}, SetMode::Replace, {})};
        });
    const QByteArray device = address.parameters(login.role, login.secret);
    DocumentStore listening(databasePath(),
                            DocumentStore::serverBackend([device](const std::optional<QString> &) { return device; }));
    std::optional<DocumentSnapshot> last;
    std::vector<AppError> errors;
    const ListenerRegistration registration = listening.addSnapshotListener(
        "users/" + login.uid, [&](const DocumentSnapshot &snapshot) { last = snapshot; },
        [&](const AppError &error) { errors.push_back(error); });
    ASSERT_TRUE(processEventsUntil([&] { return hasField(last, "email", Value(email)); }));

    const QByteArray role = login.role.toUtf8();
    TestServer::instance()->execute(QByteArray("ALTER ROLE \"" + role + "\" NOLOGIN").constData());
    TestServer::instance()->execute("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = $1",
                                    {role});
    ASSERT_TRUE(processEventsUntil([&] {
        clock().advance(std::chrono::milliseconds(250));
        return listening.isLoginRefused();
    }));
    EXPECT_TRUE(listening.isBusy());
    EXPECT_TRUE(registration.isActive());

    const std::unique_ptr<DocumentStore> owner = makeStore();
    runTask(owner->setDocument("users/" + login.uid, {{"email", Value(email)}, {"name", Value("Ann")}}));
    TestServer::instance()->execute(QByteArray("ALTER ROLE \"" + role + "\" LOGIN").constData());
    ASSERT_TRUE(processEventsUntil([&] {
        clock().advance(std::chrono::milliseconds(250));
        return hasField(last, "name", Value("Ann"));
    }));
    EXPECT_FALSE(listening.isLoginRefused());
    EXPECT_FALSE(listening.isBusy());
    EXPECT_TRUE(registration.isActive());
    EXPECT_TRUE(errors.empty());
}

} // namespace
