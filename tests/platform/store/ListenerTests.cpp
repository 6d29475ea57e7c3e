// Snapshot listeners: asynchronous first delivery, changes with indexes,
// limited windows, removal (also of results already on their way), and
// commits made through another connection.

#include "StoreTest.h"

#include <QThread>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// Each test runs against both backends, with rooms whose createdAt sets their place in
// newestRooms.
class ListenerTest : public StoreTestOnBothBackends
{
protected:
    void putRoom(const QString &id, int64_t createdAt, const QString &owner = "u1")
    {
        put("rooms/" + id, {{"createdAt", createdAt}, {"owner", owner}});
    }
    // Newest first, so a room with the highest createdAt enters at index 0; a room of any owner
    // but u1 is outside the result.
    const Query newestRooms =
        Query("rooms").whereEqualTo("owner", "u1").orderBy("createdAt", Query::Direction::Descending);
};
INSTANTIATE_ON_BOTH_STORE_BACKENDS(ListenerTest);

TEST_P(ListenerTest, FirstDeliveryIsAsynchronousAndListsEveryDocumentAsAdded)
{
    putRoom("a", 1);
    putRoom("b", 2);
    QueryRecorder recorder;
    QThread *deliveredOn = nullptr;
    const ListenerRegistration registration =
        store().addSnapshotListener(newestRooms, [&](const QuerySnapshot &snapshot) {
            deliveredOn = QThread::currentThread();
            recorder.snapshots.push_back(snapshot);
        });
    // No events have been processed since the call, so a snapshot here would mean that the
    // callback ran inside addSnapshotListener().
    EXPECT_TRUE(recorder.snapshots.empty());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(recorder.lastIds(), (QStringList{"b", "a"}));
    // A change reads kind:id@old index>new index, with -1 for no place: b (createdAt 2) enters at
    // 0 and a (createdAt 1) at 1.
    EXPECT_EQ(describeChanges(recorder.snapshots[0]), (QStringList{"added:b@-1>0", "added:a@-1>1"}));
    EXPECT_FALSE(recorder.snapshots[0].metadata().fromCache);
    EXPECT_FALSE(recorder.snapshots[0].metadata().hasPendingWrites);
    EXPECT_TRUE(registration.isActive());
}

TEST_P(ListenerTest, LaterDeliveriesCarryAddedModifiedAndRemovedChanges)
{
    putRoom("a", 1);
    putRoom("b", 2);
    putRoom("c", 3);
    QueryRecorder recorder;
    // The returned registration is dropped at once, yet deliveries go on: a listener does not end
    // with its registration object.
    store().addSnapshotListener(newestRooms, recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));

    putRoom("d", 4);
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(describeChanges(recorder.snapshots[1]), QStringList{"added:d@-1>0"});

    runTask(store().updateDocument("rooms/a", {{"createdAt", 5}}));
    ASSERT_TRUE(recorder.waitFor(3));
    // The order was d, c, b, a; with createdAt 5, a moves from index 3 to 0.
    EXPECT_EQ(describeChanges(recorder.snapshots[2]), QStringList{"modified:a@3>0"});
    EXPECT_EQ(recorder.lastIds(), (QStringList{"a", "d", "c", "b"}));

    auto batch = store().batch();
    batch.deleteDocument("rooms/c");
    batch.updateDocument("rooms/b", {{"owner", "u2"}});
    batch.setDocument("rooms/e", {{"createdAt", 0}, {"owner", "u1"}});
    runTask(batch.commit());
    ASSERT_TRUE(recorder.waitFor(4));
    // Old indexes count after the changes listed before them. From a, d, c, b, removing c at 2
    // moves b from 3 to 2, so b is removed at 2 as well; e, with createdAt 0, then enters at 2.
    EXPECT_EQ(describeChanges(recorder.snapshots[3]),
              (QStringList{"removed:c@2>-1", "removed:b@2>-1", "added:e@-1>2"}));
    EXPECT_EQ(recorder.lastIds(), (QStringList{"a", "d", "e"}));
    // The three writes of the batch must arrive as one snapshot; settling gives a surplus one the
    // time to show up.
    settle();
    EXPECT_EQ(recorder.snapshots.size(), 4u);
}

TEST_P(ListenerTest, DocumentsLeavingALimitedWindowAreRemoved)
{
    putRoom("a", 1);
    putRoom("b", 2);
    QueryRecorder recorder;
    store().addSnapshotListener(newestRooms.limit(2), recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));
    putRoom("c", 3);
    ASSERT_TRUE(recorder.waitFor(2));
    // The window held b, a. Room a still exists, but c pushes it past the limit, so the listener
    // sees it as removed, and this comes before c is added at 0.
    EXPECT_EQ(describeChanges(recorder.snapshots[1]), (QStringList{"removed:a@1>-1", "added:c@-1>0"}));
    EXPECT_EQ(recorder.lastIds(), (QStringList{"c", "b"}));
}

TEST_P(ListenerTest, UnchangedResultsAndUnrelatedCommitsDeliverNothing)
{
    putRoom("a", 1);
    QueryRecorder recorder;
    int documentDeliveries = 0;
    store().addSnapshotListener(newestRooms, recorder.onSnapshot());
    store().addSnapshotListener("rooms/a", [&](const DocumentSnapshot &) { ++documentDeliveries; });
    ASSERT_TRUE(recorder.waitFor(1));
    // Both first deliveries must be in before the commits below, or they could not be told from
    // deliveries those commits cause.
    ASSERT_TRUE(processEventsUntil([&] { return documentDeliveries == 1; }));

    putRoom("a", 1);                       // same data again
    putRoom("x", 9, "u2");                 // outside the query
    put("elsewhere/a", {{"owner", "u1"}}); // another collection
    // A delivery that must not happen cannot be waited for, so the test settles and then compares
    // the counts.
    settle();
    EXPECT_EQ(recorder.snapshots.size(), 1u);
    EXPECT_EQ(documentDeliveries, 1);

    // Queries treat 1 and 1.0 as equal, but listeners compare more strictly: the change of type
    // alone is a modification, in place at index 0.
    runTask(store().updateDocument("rooms/a", {{"createdAt", 1.0}})); // same value, other type
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(describeChanges(recorder.snapshots[1]), QStringList{"modified:a@0>0"});
    ASSERT_TRUE(processEventsUntil([&] { return documentDeliveries == 2; }));
}

TEST_P(ListenerTest, DocumentListenerFollowsCreationChangeAndDeletion)
{
    std::vector<DocumentSnapshot> snapshots;
    store().addSnapshotListener(
        "rooms/a", [&](const DocumentSnapshot &snapshot) { snapshots.push_back(snapshot); }, {},
        MetadataChanges::Include);
    // A document that does not exist still gives a first snapshot, with exists() false, so a
    // listener can tell absent from not yet loaded.
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 1; }));
    EXPECT_FALSE(snapshots[0].exists());
    putRoom("a", 1);
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 2; }));
    EXPECT_EQ(*snapshots[1].get("createdAt"), Value(1));
    runTask(store().deleteDocument("rooms/a"));
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 3; }));
    EXPECT_FALSE(snapshots[2].exists());
    EXPECT_FALSE(snapshots[2].metadata().hasPendingWrites);
}

TEST_P(ListenerTest, RemovedListenerGetsNothingMoreNotEvenQueuedResults)
{
    if (GetParam() == StoreBackendKind::Server)
        GTEST_SKIP() << "the barrier is a rule, and rules of this program run only in the embedded store";
    auto rules = std::make_shared<BarrierRules>();
    store().setAccessRules(rules);

    QueryRecorder recorder;
    ListenerRegistration registration = store().addSnapshotListener(newestRooms, recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));

    putRoom("a", 1); // queues the listener's refresh
    // Once the worker has passed the barrier, the refresh queued before it has run. The main
    // thread has not handled its result yet, which is the moment that remove() has to cover.
    auto barrier = rules->passBarrier(store());
    registration.remove(); // the new result is now waiting in the main thread's queue
    EXPECT_FALSE(registration.isActive());
    runTask(std::move(barrier));
    // A commit after the removal, to show that neither the waiting result nor a new one is
    // delivered.
    putRoom("b", 2);
    settle();
    EXPECT_EQ(recorder.snapshots.size(), 1u);
}

TEST_P(ListenerTest, ListenerCanRemoveItselfWhileBeingCalled)
{
    // Declared before the listener is added because the callback captures it by reference; the
    // first delivery is asynchronous, so the assignment is done by the time the callback uses it.
    ListenerRegistration registration;
    int deliveries = 0;
    registration = store().addSnapshotListener(newestRooms, [&](const QuerySnapshot &) {
        ++deliveries;
        registration.remove();
    });
    ASSERT_TRUE(processEventsUntil([&] { return deliveries == 1; }));
    putRoom("a", 1);
    settle();
    EXPECT_EQ(deliveries, 1);
}

TEST_P(ListenerTest, ClosingTheStoreEndsItsListenersQuietly)
{
    QueryRecorder recorder;
    const ListenerRegistration registration = store().addSnapshotListener(newestRooms, recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));
    putRoom("a", 1); // its refresh is still on the way when the store closes
    reopen();
    // The registration outlives the store it came from and must still answer.
    EXPECT_FALSE(registration.isActive());
    settle();
    EXPECT_EQ(recorder.snapshots.size(), 1u);
    // Only the delivery is dropped: the commit itself is found again after reopening.
    EXPECT_TRUE(read("rooms/a").exists());
}

TEST_P(ListenerTest, CommitsOfAnotherConnectionReachListeners)
{
    QueryRecorder recorder;
    store().addSnapshotListener(newestRooms, recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));
    // A second store on the same data, so its commit does not pass through the listening store and
    // must be noticed from outside.
    const std::unique_ptr<DocumentStore> other = makeStore();
    runTask(other->setDocument("rooms/z", {{"createdAt", 7}, {"owner", "u1"}}));
    // Noticed by the worker's poll (every 200 ms of real time; the server's
    // notice within 25 ms).
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(describeChanges(recorder.snapshots[1]), QStringList{"added:z@-1>0"});
}

} // namespace
