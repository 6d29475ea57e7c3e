// Other connections' commits come as notices that anyone may send, in any
// number: a storm of them makes each listener read a few times a second, not
// once per notice, and the last change is always delivered. The worker's
// polls run on real time (they wait on sockets), so the bound is counted
// against the storm's real length. A server's notice names the document
// changed, and only the listeners it may affect read again.

#include "StoreTest.h"

#include "platform/store/internal/ServerBackend.h"
#include "platform/store/internal/StoreBackend.h"
#include "platform/store/internal/StoreWorker.h"
#include "support/CountingBackend.h"
#include "support/TestServer.h"

#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <mutex>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// What the storm's backend serves and counts, shared with the test.
struct Storm
{
    std::mutex mutex;
    QString title = QStringLiteral("first");
    std::atomic_bool raging = false;
    std::atomic_int notices = 0;
    std::atomic_int reads = 0;

    std::vector<DocumentSnapshot> room()
    {
        ++reads;
        const std::lock_guard lock(mutex);
        return {DocumentSnapshot(DocumentPath::fromString("rooms/r"), Map{{"title", Value(title)}})};
    }
};

// One room, and a notice of another connection's commit at every poll
// while the storm rages.
class StormBackend final : public StoreBackend
{
public:
    explicit StormBackend(std::shared_ptr<Storm> storm)
        : m_storm(std::move(storm))
    {
    }

    DocumentSnapshot document(const QString &, const AccessContext &) override { return m_storm->room().front(); }
    std::vector<DocumentSnapshot> query(const Query &, const AccessContext &) override { return m_storm->room(); }
    std::vector<DocumentPath> documentTree(const QString &, const AccessContext &) override { return {}; }
    std::vector<DocumentPath> commit(const std::vector<DocumentWrite> &, const AccessContext &,
                                     const Timestamp &) override
    {
        return {};
    }
    void startWatching() override { }
    void stopWatching() override { }
    ForeignChanges foreignChanges() override
    {
        if (!m_storm->raging)
            return {};
        ++m_storm->notices;
        return ForeignChanges::everything();
    }
    std::chrono::milliseconds pollInterval() const override { return std::chrono::milliseconds(1); }

private:
    const std::shared_ptr<Storm> m_storm;
};

class ForeignChangeTest : public StoreTest
{
};

QString titleOf(const QueryRecorder &recorder)
{
    return recorder.snapshots.back().documents().front().get("title")->toString();
}

TEST_F(ForeignChangeTest, AStormOfNoticesGivesAFewReadsASecondAndTheLastChangeIsDelivered)
{
    auto storm = std::make_shared<Storm>();
    DocumentStore stormy(databasePath(), [storm] { return std::make_unique<StormBackend>(storm); });
    QueryRecorder recorder;
    const ListenerRegistration registration =
        stormy.addSnapshotListener(Query("rooms"), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_EQ(storm->reads, 1);

    // Hundreds of notices, one at every poll of the worker, the last change
    // among the last of them.
    QElapsedTimer raging;
    raging.start();
    storm->raging = true;
    ASSERT_TRUE(processEventsUntil([&] { return storm->notices >= 100; }));
    {
        const std::lock_guard lock(storm->mutex);
        storm->title = QStringLiteral("last");
    }
    const int noticesOfTheLastChange = storm->notices + 10;
    ASSERT_TRUE(processEventsUntil([&] { return storm->notices >= noticesOfTheLastChange; }));
    storm->raging = false;
    const auto gaps = int(raging.elapsed() / StoreWorker::foreignChangeGap.count());

    ASSERT_TRUE(processEventsUntil([&] { return titleOf(recorder) == QStringLiteral("last"); }));
    // The first read, one at the storm's start, at most one a gap during
    // it and the one after it: not one a notice.
    EXPECT_LE(storm->reads, 3 + gaps) << storm->notices << " notices";
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(ForeignChangeTest, AServerCommitRereadsOnlyTheListenersItMayAffect)
{
    TestServer *server = TestServer::instance();
    if (!server)
        GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
    server->clear();
    const QByteArray owner = server->ownerLogin();
    const DocumentStore::ServerLogin login = [owner](const std::optional<QString> &) { return owner; };
    auto reads = std::make_shared<BackendReads>();
    DocumentStore listening(dataFolder() + "/listening.sqlite", [login, reads] {
        return std::make_unique<CountingBackend>(std::make_unique<ServerBackend>(login), reads);
    });
    DocumentStore writing(dataFolder() + "/writing.sqlite", DocumentStore::serverBackend(login));

    // Deliveries by listener target: a collection, one of its documents, a
    // collection below it, and ann's teams.
    std::map<QString, int> deliveries;
    std::vector<ListenerRegistration> registrations;
    const auto count = [&](const QString &target) { return [&, target](const auto &) { ++deliveries[target]; }; };
    registrations.push_back(listening.addSnapshotListener(Query("rooms"), count("rooms")));
    registrations.push_back(listening.addSnapshotListener(QStringLiteral("rooms/a"), count("rooms/a")));
    registrations.push_back(listening.addSnapshotListener(Query("rooms/a/items"), count("rooms/a/items")));
    registrations.push_back(
        listening.addSnapshotListener(Query("teams").whereArrayContains("members", "ann"), count("teams")));
    ASSERT_TRUE(processEventsUntil([&] { return deliveries.size() == 4; }));

    // Each time a commit no listener can see, then one that some listeners
    // follow: only those read again.
    const Map annsTeam{{"members", Array{"ann", "bob"}}};
    const Map bobsTeam{{"members", Array{"bob"}}};
    const Map carlsTeam{{"members", Array{"bob", "carl"}}};
    const Map plain{{"n", Value(1)}};
    const struct
    {
        const char *unheard;
        Map unheardData;
        const char *heard;
        Map heardData;
        std::vector<QString> rereading;
    } cases[] = {
        {"nobody/x", plain, "rooms/a/items/i1", plain, {"rooms/a/items"}},
        {"nobody/y", plain, "rooms/b", plain, {"rooms"}},
        {"rooms/b/items/i1", plain, "rooms/a", plain, {"rooms", "rooms/a"}},
        {"teams/bobs", bobsTeam, "teams/anns", annsTeam, {"teams"}},
        // Ann leaves: the team was hers before the change.
        {"teams/bobs", carlsTeam, "teams/anns", bobsTeam, {"teams"}},
    };
    for (const auto &entry : cases) {
        const std::map<QString, int> readsBefore = reads->byTarget();
        const std::map<QString, int> deliveriesBefore = deliveries;
        runTask(writing.setDocument(entry.unheard, entry.unheardData));
        runTask(writing.setDocument(entry.heard, entry.heardData));
        EXPECT_TRUE(processEventsUntil([&] {
            return std::all_of(entry.rereading.begin(), entry.rereading.end(),
                               [&](const QString &target) { return deliveries[target] > deliveriesBefore.at(target); });
        })) << entry.heard;
        // Every read queued with theirs has run.
        runTask(listening.getDocument("barrier/b"));
        std::map<QString, int> expected = readsBefore;
        for (const QString &target : entry.rereading)
            ++expected[target];
        ++expected["barrier/b"];
        EXPECT_EQ(reads->byTarget(), expected) << entry.unheard << ", then " << entry.heard;
    }
}

TEST(ForeignChangesTest, ANoticeTheAppCannotReadChangesEverything)
{
    const Query rooms("rooms");
    const Query annsRooms = Query("rooms").whereArrayContains("members", "ann");
    const DocumentPath room = DocumentPath::fromString("rooms/a");
    const QByteArray named = ForeignChanges::keyOf("rooms") + " " + ForeignChanges::keyOf("rooms/a");
    const QByteArray ann = ForeignChanges::keyOf("rooms\nmembers\nann");
    const QByteArray bob = ForeignChanges::keyOf("rooms\nmembers\nbob");
    const struct
    {
        QByteArray payload;
        bool affectsRoom;
        bool affectsAnnsRooms;
        bool affectsOthers;
    } cases[] = {
        {named, true, false, false},
        {named + " " + ann + " " + bob, true, true, false},
        {named + " " + bob, true, false, false},
        {named + " *", true, true, false},
        {ForeignChanges::keyOf("rooms") + " " + ForeignChanges::keyOf("rooms/b"), false, false, false},
        {"", true, true, true},
        {"a notice of another kind", true, true, true},
        {named + " " + ann + " *", true, true, true},
        {named.toUpper(), true, true, true},
    };
    for (const auto &entry : cases) {
        ForeignChanges changes;
        changes.addNotice(entry.payload);
        EXPECT_FALSE(changes.isEmpty());
        EXPECT_EQ(changes.affectsDocument(room), entry.affectsRoom) << entry.payload.constData();
        EXPECT_TRUE(changes.affectsQuery(rooms)) << entry.payload.constData();
        EXPECT_EQ(changes.affectsQuery(annsRooms), entry.affectsAnnsRooms) << entry.payload.constData();
        EXPECT_EQ(changes.affectsDocument(DocumentPath::fromString("other/c")), entry.affectsOthers)
            << entry.payload.constData();
        EXPECT_EQ(changes.affectsQuery(Query("other")), entry.affectsOthers) << entry.payload.constData();
    }
}

} // namespace
