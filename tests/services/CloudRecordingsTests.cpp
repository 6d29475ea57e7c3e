// The recordings of one account's chat rooms: the live listener, the reads
// and the throttle, for the account the list is made for.

#include "RecordingRoomsTest.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "services/CloudRecordings.h"
#include "support/TestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;
using store::Map;

// Holds one list of cloud recordings at a time and counts its merge signals, so that a test can
// tell how often the library would be rebuilt.
class CloudRecordingsTest : public test::RecordingRoomsTest
{
protected:
    void TearDown() override
    {
        // The list works on the store of the services, so it goes before the base class takes
        // those down.
        m_cloud.reset();
        test::RecordingRoomsTest::TearDown();
    }

    // Signs `uid` in and makes its list, counting the merges it asks for.
    CloudRecordings &startCloud(const QString &uid)
    {
        signInProfile(uid);
        m_cloud = std::make_unique<CloudRecordings>(uid, services().store());
        // The counter is not set back when a list is made again, so it counts over the whole test.
        QObject::connect(m_cloud.get(), &CloudRecordings::mergeNeeded, [this] { ++m_merges; });
        return *m_cloud;
    }
    int merges() const { return m_merges; }

private:
    std::unique_ptr<CloudRecordings> m_cloud;
    int m_merges = 0;
};

// Follows one room through addition, change and removal. After each step the visible list, the
// cache by chat id and the number of merges have to agree, the merges going 1, 2, 3 with one
// signal for each change.
TEST_F(CloudRecordingsTest, TheListenerAddsChangesAndRemovesRoomsAsTheyHappen)
{
    signInProfile("alice");
    CloudRecordings &cloud = startCloud("alice");
    // The room stores a duration of 42, yet the entry made by the listener shows 0.
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100, {{"fileName", "a.m4a"}, {"recordingDuration", 42}});
    ASSERT_TRUE(test::processEventsUntil([&] { return cloud.remoteRecordings().size() == 1; }));
    EXPECT_EQ(cloud.remoteRecordings()[0].duration, 0) << "the listener does not read durations";
    EXPECT_EQ(merges(), 1) << "an addition rebuilds the library list";
    EXPECT_EQ(logged("➕ New recording detected: a.m4a"), 1);

    Map titled{{"chatTitle", "Renamed"}};
    as("alice", [&] { test::runTask(store().updateDocument(StorePaths::chatRoom("roomA"), titled)); });
    // Indexing the first entry is possible because the wait above made sure there is one, and a
    // rename does not take it away.
    ASSERT_TRUE(test::processEventsUntil([&] { return cloud.remoteRecordings()[0].chatTitle == "Renamed"; }));
    EXPECT_EQ(cloud.remoteRecordingsCache().value("roomA").chatTitle, "Renamed");
    EXPECT_EQ(merges(), 2) << "a modification shows in the library at once";

    // Taking the recording off the room counts as a removal for the list.
    unbindRecording("alice", "roomA");
    ASSERT_TRUE(test::processEventsUntil([&] { return cloud.remoteRecordings().isEmpty(); }));
    EXPECT_TRUE(cloud.remoteRecordingsCache().isEmpty());
    EXPECT_EQ(merges(), 3) << "so does a removal";
    EXPECT_EQ(logged("❌ Recording removed: a.m4a"), 1);
}

// The listener's query covers only the newest twenty rooms, so a room can leave it without being
// gone. The list has to tell this from a real removal.
TEST_F(CloudRecordingsTest, ARoomPushedOutOfTheListenersNewestTwentyStaysListed)
{
    signInProfile("alice");
    CloudRecordings &cloud = startCloud("alice");
    for (int i = 1; i <= CloudRecordings::pageSize; ++i)
        putRecordingRoom("alice", QString("room%1").arg(i), QString("rec-%1").arg(i), 1'700'000'000 + i);
    ASSERT_TRUE(test::processEventsUntil([&] { return cloud.remoteRecordingsCache().size() == 20; }));

    // With room21 the newest twenty are room2 to room21, and room1 drops out of the query. It has
    // to stay, giving 21 entries and no removal in the log.
    putRecordingRoom("alice", "room21", "rec-21", 1'700'000'021);
    ASSERT_TRUE(test::processEventsUntil([&] { return cloud.remoteRecordingsCache().size() == 21; }));
    EXPECT_TRUE(idsOf(cloud.remoteRecordings()).contains("rec-1")) << "the oldest room still exists";
    EXPECT_EQ(cloud.remoteRecordings().size(), 21);
    EXPECT_EQ(logged("❌ Recording removed"), 0);

    // Room10 is inside the newest twenty and really loses its recording, so this time one removal
    // is logged. Its place in the query is free for room1, which is listed already.
    unbindRecording("alice", "room10");
    ASSERT_TRUE(test::processEventsUntil([&] { return !cloud.remoteRecordingsCache().contains("room10"); }));
    EXPECT_FALSE(idsOf(cloud.remoteRecordings()).contains("rec-10"));
    EXPECT_EQ(logged("❌ Recording removed"), 1);
}

// Checks the throttle on its own: it needs both something in the cache and a recent read.
TEST_F(CloudRecordingsTest, AnUnforcedRefreshShowsTheCacheOnlyWhileItIsFresh)
{
    CloudRecordings &cloud = startCloud("alice");
    const QDateTime read = clock().nowDateTime();
    EXPECT_FALSE(cloud.showCacheInsteadOfReading(read)) << "nothing cached, nothing read";

    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100);
    test::runTask(cloud.fetchRemoteRecordings(false));
    // The refresh goes on in the background after its task ends, so the test waits for that before
    // it looks at the cache.
    ASSERT_TRUE(test::processEventsUntil([&] { return !cloud.isSyncingOfflineChanges(); }));
    ASSERT_EQ(cloud.remoteRecordingsCache().size(), 1);

    // Sets the time of the last read by hand, so that the cases below count from a known moment.
    cloud.markFetched(read);
    // The window is thirty seconds with its end excluded: at 29,999 ms the cache is still shown,
    // at 30,000 ms a new read is due.
    const struct
    {
        qint64 msecsLater;
        bool cacheShown;
    } cases[] = {{0, true}, {29'999, true}, {30'000, false}, {90'000, false}};
    for (const auto &entry : cases)
        EXPECT_EQ(cloud.showCacheInsteadOfReading(read.addMSecs(entry.msecsLater)), entry.cacheShown)
            << entry.msecsLater;
}

// Checks both ways a room can get into the list, the listener first and then a fetch.
TEST_F(CloudRecordingsTest, TheListFollowsOnlyTheAccountItWasMadeFor)
{
    CloudRecordings &cloud = startCloud("alice");
    EXPECT_EQ(cloud.uid(), "alice");
    // Bob's room is written first and is the newer one, so it would have been seen by the time
    // alice's room arrives if the listener took it in.
    putRecordingRoom("bob", "roomB", "rec-b", 1'700'000'200);
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100);
    ASSERT_TRUE(test::processEventsUntil([&] { return cloud.remoteRecordings().size() == 1; }));
    test::runTask(cloud.fetchRemoteRecordings(false));
    ASSERT_TRUE(test::processEventsUntil([&] { return !cloud.isSyncingOfflineChanges(); }));
    EXPECT_EQ(idsOf(cloud.remoteRecordings()), QStringList({"rec-a"}));
    EXPECT_EQ(cloud.remoteRecordingsCache().keys(), QStringList({"roomA"}));
}

// One account on two computers of the shared server, each its own store and
// connection: the second lists every room and follows each of them live,
// also those older than the library's page.
class TwoComputersTest : public test::RecordingRoomsTest
{
protected:
    void SetUp() override
    {
        test::RecordingRoomsTest::SetUp();
        server = test::TestServer::instance();
        // Skipping here still runs TearDown, where the pointers that were never filled are reset
        // without effect.
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        // The server outlives a single test, so what earlier tests left is cleared before the
        // login is made and the stores connect.
        server->clear();
        server->accountLogin("alice");
        first = computer("first");
        second = computer("second");
    }
    void TearDown() override
    {
        // The list refers to the second store and has to go first. The stores follow before the
        // base class, since their files lie in its data folder.
        cloud.reset();
        first.reset();
        second.reset();
        test::RecordingRoomsTest::TearDown();
    }

    std::unique_ptr<store::DocumentStore> computer(const QString &name)
    {
        // Each name gets a local file of its own, so the two stores share nothing but the server.
        auto signedIn = std::make_unique<store::DocumentStore>(
            dataFolder() + "/" + name + ".sqlite", store::DocumentStore::serverBackend(server->accountLogins()));
        signedIn->setSignedInUid(QStringLiteral("alice"));
        return signedIn;
    }

    // Alice's rooms "Lecture 0001" (the oldest) to "Lecture <count>", put by the server's owner in one commit.
    void putLectures(int count)
    {
        QJsonArray writes;
        for (int i = 1; i <= count; ++i) {
            // The number is padded to four digits, so 21 becomes "0021" and the ids sort as text
            // in the order of creation.
            const QString number = QString::number(i).rightJustified(4, QLatin1Char('0'));
            const QJsonObject room{{"id", "room" + number},
                                   {"type", "transcription"},
                                   {"participantIds", QJsonArray{"alice"}},
                                   {"recordingId", "rec-" + number},
                                   {"chatTitle", "Lecture " + number},
                                   {"createdAt", QJsonObject{{"$ts", QJsonArray{1'700'000'000 + i, 0}}}}};
            writes.append(
                QJsonObject{{"collection", "chatrooms"}, {"id", "room" + number}, {"op", "replace"}, {"data", room}});
        }
        server->execute("SELECT quorvel.commit($1, $2)",
                        {QJsonDocument(writes).toJson(QJsonDocument::Compact), R"({"$ts": [1, 0]})"});
    }

    // An unknown recording and one without a title both give an empty string, which never equals
    // the title the test waits for.
    QString titleOf(const QString &recordingId) const
    {
        for (const RemoteRecording &recording : cloud->remoteRecordings()) {
            if (recording.id == recordingId)
                return recording.chatTitle.value_or(QString());
        }
        return {};
    }

    test::TestServer *server = nullptr;
    std::unique_ptr<store::DocumentStore> first;
    std::unique_ptr<store::DocumentStore> second;
    std::unique_ptr<CloudRecordings> cloud;
};

// With 21 rooms, room0001 is just outside the newest twenty and room0021 is the newest. Both are
// renamed, since the older one cannot be reached by the page alone.
TEST_F(TwoComputersTest, ARenameOfARoomOlderThanThePageReachesTheOtherComputer)
{
    putLectures(CloudRecordings::pageSize + 1);
    cloud = std::make_unique<CloudRecordings>("alice", *second);
    test::runTask(cloud->fetchRemoteRecordings(false));
    ASSERT_TRUE(test::processEventsUntil([&] {
        // The full list alone could come from the fetch. Waiting for the live update as well makes
        // sure that listening has begun before the first rename.
        return cloud->remoteRecordings().size() == CloudRecordings::pageSize + 1 && logged("Real-time update") > 0;
    }));

    const struct
    {
        const char *recordingId;
        const char *chatId;
    } renamed[] = {{"rec-0001", "room0001"}, {"rec-0021", "room0021"}};
    for (const auto &room : renamed) {
        store::Map titled{{"chatTitle", QStringLiteral("Renamed on the first computer")}};
        test::runTask(first->updateDocument(StorePaths::chatRoom(room.chatId), titled));
        // An expectation, not an assertion, so that the second room is still tried when the first
        // never shows its new title.
        EXPECT_TRUE(test::processEventsUntil([&] {
            return titleOf(room.recordingId) == QStringLiteral("Renamed on the first computer");
        })) << room.recordingId
            << " still shows " << titleOf(room.recordingId).toStdString();
    }
    // A rename must change the entry in place: still 21, with no duplicate and none lost.
    EXPECT_EQ(cloud->remoteRecordings().size(), CloudRecordings::pageSize + 1);
}
