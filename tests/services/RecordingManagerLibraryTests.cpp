// The library as the recordings store runs it: the signed-in user's chat
// rooms read through the store and its access rules, the throttled refresh,
// the cloud list following the signed-in account, and the merged list.

#include "RecordingRoomsTest.h"

#include "models/NotificationNames.h"
#include "models/StorePaths.h"
#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace quorvel;
using store::Map;

// Runs the recordings manager of the test's services against chat rooms put into the store, and
// compares its remote list, its cache by room and its merged rows. Most tests sign in, start the
// manager, put rooms and refresh. The listener can deliver rooms as well as the refresh, so a test
// that counts reads or signals first waits until the rooms have arrived. refresh() waits for the
// background read too, so that the next step starts from a quiet manager.
class RecordingManagerLibraryTest : public test::RecordingRoomsTest
{
protected:
    // The manager as the application creates it, following the sessions.
    RecordingManager &startManager()
    {
        // The result is dropped: the call is there so that the sessions exist before the manager
        // is first asked for.
        services().sessions();
        QCoreApplication::processEvents();
        return manager();
    }
    RecordingManager &manager() { return services().recordings(); }

    // A refresh and the server read it may leave running in the background.
    void refresh(bool force)
    {
        // The first argument is loadMore, which would read nothing; the second overrides the 30 s
        // limit.
        test::runTask(manager().refreshRecordings(false, force));
        // The task can end while the server read still runs. Without this wait the read could land
        // in the middle of the caller's next check.
        ASSERT_TRUE(test::processEventsUntil([&] { return !manager().isSyncingOfflineChanges(); }));
    }
};

TEST_F(RecordingManagerLibraryTest, ARefreshListsTheUsersRecordingRoomsNewestFirstWithTheirDefaults)
{
    signInProfile("alice");
    startManager();
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100,
                     {{"fileName", "a.m4a"},
                      {"chatTitle", "Standup"},
                      {"recordingDuration", 42.5},
                      {"summary", "We met."},
                      {"taskId", "task1"},
                      {"termId", "term1"}});
    // Both fields are of the wrong type, a number for the name and text for the duration, and must
    // fall back to the defaults checked below.
    putRecordingRoom("alice", "roomB", "rec-b", 1'700'000'200, {{"fileName", 7}, {"recordingDuration", "long"}});
    // This room has no recording id and the next belongs to bob, so three of the five rooms
    // remain.
    putRecordingRoom("alice", "roomC", "", 1'700'000'300);
    putRecordingRoom("bob", "roomD", "rec-d", 1'700'000'400);
    // The text replaces the numeric date. It reads as the present, which puts this room first
    // although its number was 0.
    putRecordingRoom("alice", "roomE", "rec-e", 0, {{"createdAt", "yesterday"}});
    // The listener has seen every room: nothing of it arrives after the read.
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().remoteRecordings().size() == 3; }));

    refresh(true);

    ASSERT_EQ(idsOf(manager().remoteRecordings()), QStringList({"rec-e", "rec-b", "rec-a"}))
        << "rooms without a recording or of other users are not listed";
    EXPECT_EQ(manager().remoteRecordings()[0].timestamp, now()) << "a date of another type reads as now";
    const RemoteRecording &b = manager().remoteRecordings()[1];
    EXPECT_EQ(b.fileName, "Untitled Recording");
    EXPECT_EQ(b.chatTitle, "");
    EXPECT_EQ(b.duration, 0);
    EXPECT_EQ(b.summary, std::nullopt);
    // The whole record is compared, so a field not set here must still have its default.
    RemoteRecording a;
    a.id = "rec-a";
    a.chatId = "roomA";
    a.chatTitle = "Standup";
    a.fileName = "a.m4a";
    a.duration = 42.5;
    a.timestamp = store::Timestamp(1'700'000'100, 0);
    a.summary = "We met.";
    a.taskId = "task1";
    a.termId = "term1";
    EXPECT_EQ(manager().remoteRecordings()[2], a);
    // The cache is keyed by room id, while the list above is checked by recording id.
    EXPECT_EQ(manager().remoteRecordingsCache().keys(), QStringList({"roomA", "roomB", "roomE"}));
    EXPECT_EQ(manager().recordingSources().size(), 3);
    EXPECT_FALSE(manager().hasMorePages());
    EXPECT_FALSE(manager().isLoadingPage());
    EXPECT_EQ(manager().lastFetchTime(), clock().nowDateTime());
    // The line counts merged rows: three rooms and no local file give 3 remote and 0 local.
    EXPECT_GE(logged("📊 Display breakdown: 3 using remote data, 0 using local data"), 1);
}

TEST_F(RecordingManagerLibraryTest, AnUnforcedRefreshWithin30SecondsShowsTheCacheAndReadsNothing)
{
    signInProfile("alice");
    startManager();
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100);
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().remoteRecordings().size() == 1; }));
    // This refresh sets the fetch time from which the first step's wait is counted.
    refresh(false);
    const std::optional<QDateTime> firstFetch = manager().lastFetchTime();
    ASSERT_TRUE(firstFetch);

    struct Step
    {
        // Counted from the step before, not from the last read.
        std::chrono::milliseconds wait;
        bool force;
        bool reads;
        const char *skipLine;
    };
    // The first step comes 10.7 s after the fetch and is skipped, logged as 10 s because the age
    // is cut to whole seconds. The forced one, a second later, reads and restarts the count. At
    // 29.999 s a refresh is still skipped, and 1 ms more makes exactly 30 s, which reads. That
    // last step also shows that a skipped refresh leaves the fetch time alone, or it would be only
    // 1 ms old.
    const Step steps[] = {
        {std::chrono::milliseconds(10'700), false, false,
         "⏭️ Skipping refresh - last fetch was 10s ago (min: 30s)"},
        {std::chrono::milliseconds(1'000), true, true, nullptr},
        {std::chrono::milliseconds(29'999), false, false,
         "⏭️ Skipping refresh - last fetch was 29s ago (min: 30s)"},
        {std::chrono::milliseconds(1), false, true, nullptr},
    };
    for (const Step &step : steps) {
        clock().advance(step.wait);
        const std::optional<QDateTime> before = manager().lastFetchTime();
        log.clear();
        refresh(step.force);
        EXPECT_EQ(logged("🆕 Fresh fetch"), step.reads ? 1 : 0);
        // The clock moves before every step, so a read is bound to give a different time.
        EXPECT_EQ(manager().lastFetchTime() != before, step.reads);
        if (step.skipLine) {
            EXPECT_EQ(logged(step.skipLine), 1) << log.lines().join('\n').toStdString();
            EXPECT_EQ(logged("💡 Using cached data (1 recordings)"), 1);
        }
        EXPECT_EQ(idsOf(manager().remoteRecordings()), QStringList({"rec-a"}));
    }
}

TEST_F(RecordingManagerLibraryTest, LoadMoreReadsNothingAndAFreshRefreshReopensPagingUntilItsReadEnds)
{
    signInProfile("alice");
    startManager();
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100);
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().remoteRecordings().size() == 1; }));
    refresh(false);
    ASSERT_FALSE(manager().hasMorePages());
    ASSERT_FALSE(manager().isSyncingOfflineChanges());

    // The spies start after the first refresh, so its own signals are not counted.
    QSignalSpy paging(&manager(), &RecordingManager::hasMorePagesChanged);
    QSignalSpy syncing(&manager(), &RecordingManager::isSyncingOfflineChangesChanged);
    log.clear();
    // Called directly, since the refresh() helper passes false for loadMore.
    test::runTask(manager().refreshRecordings(true, false));
    EXPECT_EQ(logged("⏭️ Ignoring loadMore - fetching all recordings at once"), 1);
    EXPECT_EQ(logged("🆕 Fresh fetch"), 0);
    EXPECT_EQ(paging.count(), 0);

    refresh(true);
    EXPECT_EQ(paging.count(), 2) << "true for the fresh refresh, false once its read is applied";
    EXPECT_FALSE(manager().hasMorePages());
    // The flag is false before and after, so two changes are one rise and one fall.
    EXPECT_EQ(syncing.count(), 2) << "the local cache answered first, then the server read took over";
}

TEST_F(RecordingManagerLibraryTest, AnotherUserNeverSeesThePreviousUsersRecordings)
{
    // The manager starts before anyone has signed in, so it has to pick up alice's account, and
    // later bob's, while running.
    startManager();
    signInProfile("alice");
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100);
    refresh(false);
    ASSERT_EQ(manager().recordingSources().size(), 1);

    // Alice is not signed out first, and no event is processed before the checks: the lists must
    // be empty as soon as the account changes.
    signInProfile("bob");
    EXPECT_TRUE(manager().remoteRecordings().isEmpty());
    EXPECT_TRUE(manager().remoteRecordingsCache().isEmpty());
    EXPECT_TRUE(manager().recordingSources().isEmpty());
    putRecordingRoom("bob", "roomB", "rec-b", 1'700'000'200);
    // The clock has not moved since alice's fetch. Had her fetch time outlived the change of
    // account, this unforced refresh would be skipped and bob's read would not happen.
    refresh(false);
    EXPECT_EQ(idsOf(manager().remoteRecordings()), QStringList({"rec-b"}))
        << "the refresh read bob's rooms instead of showing alice's cache";

    signOutProfile();
    // Forced, so the 30 s limit cannot be what keeps the list empty.
    refresh(true);
    EXPECT_TRUE(manager().recordingSources().isEmpty());
}

// The listener follows only the newest rooms: what the recording window
// learns of an older room (its new title, its summary) reaches the row at
// once through the recordings store, without a refresh.
TEST_F(RecordingManagerLibraryTest, ATitleAndSummaryFromTheWindowReachTheRowAtOnce)
{
    signInProfile("alice");
    startManager();
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100, {{"fileName", "a.m4a"}, {"chatTitle", "Old"}});
    refresh(true);
    ASSERT_EQ(manager().recordingSources().size(), 1);

    QSignalSpy merged(&manager(), &RecordingManager::recordingSourcesChanged);
    manager().updateRecordingInfo(QStringLiteral("rec-a"), QStringLiteral("roomA"), QStringLiteral("Budget review"),
                                  QStringLiteral("We agreed on the budget."));
    // No event loop runs in between: the merge happens within the call.
    EXPECT_EQ(merged.count(), 1);
    const RecordingSource row = manager().recordingSources()[0];
    // The title and summary are resolved with the help of the remote records, so the lookup is
    // built after the update.
    const RemoteRecordingLookup remotes(manager().remoteRecordingsCache(), manager().remoteRecordings());
    EXPECT_EQ(row.displayTitle(remotes), "Budget review");
    EXPECT_EQ(row.summaryText(remotes, {}), "We agreed on the budget.");

    // A room without a title or summary yet leaves what the row shows.
    manager().updateRecordingInfo(QStringLiteral("rec-a"), QStringLiteral("roomA"), QStringLiteral(" "), std::nullopt);
    // A title of one space counts as none, and a missing summary does not count as a change.
    EXPECT_EQ(merged.count(), 1) << "nothing changed, nothing merged";
    EXPECT_EQ(manager().recordingSources()[0].displayTitle(remotes), "Budget review");
}

TEST_F(RecordingManagerLibraryTest, ALocalFileJoinsItsRoomAndFilingUpdatesTheCachedRecord)
{
    signInProfile("alice");
    startManager();
    // An empty file will do. Its base name is the room's recording id and its full name the room's
    // fileName.
    QFile file(manager().recordingsFolder() + "/rec-a.m4a");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100, {{"fileName", "rec-a.m4a"}, {"chatTitle", "Standup"}});
    refresh(false);
    // The file and the room make one row, which stays a local recording and takes the room's id
    // and title.
    ASSERT_EQ(manager().recordingSources().size(), 1);
    const Recording *listed = manager().recordingSources()[0].asLocal();
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->chatId, "roomA");
    EXPECT_EQ(listed->chatTitle, "Standup");

    QSignalSpy merged(&manager(), &RecordingManager::recordingSourcesChanged);
    // Changes the cached record and the merged row without a refresh; the unset term is logged as
    // nil.
    manager().updateRemoteRecordingMetadata("rec-a", QString("task1"), std::nullopt);
    EXPECT_EQ(merged.count(), 1);
    EXPECT_EQ(manager().recordingSources()[0].asLocal()->taskId, "task1");
    EXPECT_EQ(manager().remoteRecordingsCache().value("roomA").taskId, "task1");
    EXPECT_EQ(logged("✅ Updated recording rec-a metadata in cache (taskId: task1, termId: nil)"), 1);

    log.clear();
    // An id that is not in the cache changes nothing, so there is no merge and no log line.
    manager().updateRemoteRecordingMetadata("unknown", QString("task1"), std::nullopt);
    EXPECT_EQ(merged.count(), 1);
    EXPECT_TRUE(log.lines().filter("Updated recording").isEmpty());
}

TEST_F(RecordingManagerLibraryTest, TheNetworkComingBackOnlyLogs)
{
    signInProfile("alice");
    startManager();
    QSignalSpy merged(&manager(), &RecordingManager::recordingSourcesChanged);
    services().notifications().post(QString(NotificationNames::networkDidBecomeReachable));
    // Gives a handler that is queued rather than called directly its turn before the log is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(logged("🔄 Network is back online; nothing is queued here (the store sends offline writes itself)"), 1);
    EXPECT_EQ(merged.count(), 0);
}
