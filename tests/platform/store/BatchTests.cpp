// Write batches apply all their writes or none.

#include "StoreTest.h"

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// Checks that a batch commits as a unit, on each store backend the parameter selects. A test
// stores its starting documents with put, collects writes in a batch, commits, and reads the
// documents back. Later writes of a batch build on earlier ones, and a failed commit must leave
// the stored documents as they were.
class BatchTest : public StoreTestOnBothBackends
{
};
INSTANTIATE_ON_BOTH_STORE_BACKENDS(BatchTest);

TEST_P(BatchTest, AppliesEveryKindOfWriteInOrder)
{
    put("rooms/r", {{"title", "T"}, {"count", 1}});
    put("rooms/old", {{"x", 1}});
    auto batch = store().batch();
    batch.setDocument("rooms/new", {{"a", 1}})
        .setDocument("rooms/r", {{"extra", true}}, SetMode::Merge)
        .updateDocument("rooms/r", {{"title", "U"}})
        .deleteDocument("rooms/old")
        .updateDocument("rooms/new", {{"a", 2}});
    // Counts writes, not documents: five writes touch only new, r and old.
    EXPECT_EQ(batch.size(), 5);
    runTask(batch.commit());
    // The merge keeps title and count and adds `extra`, then the update changes only the title
    // from T to U.
    EXPECT_TRUE(Value::identical(read("rooms/r").data(), Map{{"title", "U"}, {"count", 1}, {"extra", true}}));
    EXPECT_TRUE(Value::identical(read("rooms/new").data(), Map{{"a", 2}}));
    EXPECT_FALSE(read("rooms/old").exists());
}

TEST_P(BatchTest, AnUpdateOfAMissingDocumentFailsTheWholeCommit)
{
    put("rooms/r", {{"count", 1}});
    auto batch = store().batch();
    batch.setDocument("rooms/added", {{"a", 1}});
    batch.updateDocument("rooms/r", {{"count", 2}});
    // Deleting a document that does not exist is no error, as the observer test below commits such
    // a delete; NotFound comes from the update that follows.
    batch.deleteDocument("rooms/r2");
    batch.updateDocument("rooms/missing", {{"a", 1}});
    EXPECT_EQ(errorOf(batch.commit()).code(), StoreError::NotFound);
    EXPECT_FALSE(read("rooms/added").exists());
    EXPECT_EQ(*read("rooms/r").get("count"), Value(1));
    // A query must not find the dropped writes either, not just the reads by path.
    EXPECT_TRUE(idsOf(Query("rooms").whereEqualTo("a", 1)).isEmpty());
}

TEST_P(BatchTest, AnUpdateAfterADeleteInTheSameBatchFails)
{
    put("rooms/r", {{"count", 1}});
    auto batch = store().batch();
    batch.deleteDocument("rooms/r");
    // The update is judged by the state the batch has reached, not by the stored document, which
    // still exists.
    batch.updateDocument("rooms/r", {{"count", 2}});
    EXPECT_EQ(errorOf(batch.commit()).code(), StoreError::NotFound);
    EXPECT_TRUE(read("rooms/r").exists());
}

TEST_P(BatchTest, TheCommitObserverSeesEachCommitsWritesInOrder)
{
    put("rooms/r", {{"count", 1}});
    std::vector<std::vector<DocumentWrite>> commits;
    // Set after the first put, so that put is not among the two commits counted below.
    store().setCommitObserver([&](const std::vector<DocumentWrite> &writes) { commits.push_back(writes); });
    auto batch = store().batch();
    batch.deleteDocument("rooms/old").updateDocument("rooms/r", {}, {FieldTransform::increment("count", -1)});
    runTask(batch.commit());
    runTask(store().setDocument("rooms/new", {{"a", 1}}));

    ASSERT_EQ(commits.size(), 2u);
    ASSERT_EQ(commits[0].size(), 2u);
    EXPECT_EQ(commits[0][0].path().toString(), "rooms/old");
    // A delete yields no document, whatever it is applied to.
    EXPECT_FALSE(commits[0][0].applyTo(Map{{"x", 1}}, Timestamp()));
    EXPECT_EQ(commits[0][1].path().toString(), "rooms/r");
    // The observer gets the write itself, not its result: applied to a count of 5 it gives 4,
    // though the stored count was 1.
    EXPECT_EQ(*commits[0][1].applyTo(Map{{"count", 5}}, Timestamp()), (Map{{"count", 4}}));
    ASSERT_EQ(commits[1].size(), 1u);
    EXPECT_EQ(commits[1][0].path().toString(), "rooms/new");
}

TEST_P(BatchTest, BatchOfAClosedStoreFailsCleanly)
{
    // A store of its own in a second file, so that closing it leaves the fixture's store open.
    auto store = std::make_unique<DocumentStore>(databasePath() + ".second");
    WriteBatch batch = store->batch();
    batch.setDocument("rooms/r", {{"a", 1}});
    // The batch outlives its store here, so commit has to notice that and report Unavailable.
    store.reset();
    EXPECT_EQ(errorOf(batch.commit()).code(), StoreError::Unavailable);
}

} // namespace
