// Paths are checked before anything touches the file: a bad path is a clear
// invalid-argument error from every entry point, never a crash.

#include "StoreTest.h"

#include "platform/store/CollectionPath.h"
#include "platform/store/DocumentPath.h"
#include "platform/store/FieldPath.h"

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// A document path needs an even number of segments, none of them empty, "." or "..". Several
// entries break just one rule: "a//b/c" counts four segments and "a/.." two, so a check of the
// count alone would accept them.
const QString invalidDocumentPaths[] = {
    "",          // empty
    "chatrooms", // a collection
    "a/b/c",     // odd segment count
    "a//b/c",    // empty segment
    "/a/b",      // leading slash
    "a/b/",      // trailing slash
    "a/..",      // dot-dot segment
    "./b",       // dot segment
};

// Collections need an odd number of segments. "a//b" and "a/b/." both count three and ".." counts
// one, so these fail for their segments, not for their number.
const QString invalidCollectionPaths[] = {"", "a/b", "a//b", "a/b/", "..", "a/b/."};

TEST(PathTest, ValidPathsSplitIntoCollectionAndId)
{
    // The last segment is the id and all before it the collection; a dot inside a segment, as in
    // chat.1, is allowed.
    const DocumentPath path = DocumentPath::fromString("messages/uid1/chat.1/m-1");
    EXPECT_EQ(path.collection().toString(), "messages/uid1/chat.1");
    EXPECT_EQ(path.documentId(), "m-1");
    EXPECT_EQ(path.toString(), "messages/uid1/chat.1/m-1");
    EXPECT_EQ(CollectionPath::fromString("users/u/contacts").toString(), "users/u/contacts");
}

TEST(PathTest, InvalidPathsAreInvalidArgumentErrorsNamingThePath)
{
    for (const QString &path : invalidDocumentPaths) {
        try {
            DocumentPath::fromString(path);
            ADD_FAILURE() << "accepted document path " << path.toStdString();
        } catch (const AppError &error) {
            EXPECT_EQ(error.code(), StoreError::InvalidArgument);
            // The description must quote the path exactly as it was given, so that the caller can
            // find it.
            EXPECT_TRUE(error.description().contains(QLatin1Char('"') + path + QLatin1Char('"')));
        }
    }
    for (const QString &path : invalidCollectionPaths) {
        EXPECT_THROW(CollectionPath::fromString(path), AppError) << path.toStdString();
    }
}

TEST(PathTest, FieldPathsNeedNonEmptySegments)
{
    for (const char *field : {"", "a..b", ".a", "a."})
        EXPECT_THROW(FieldPath::fromDotted(field), AppError) << field;
    Map document;
    // assign() builds the missing maps on the way: the empty document becomes a, holding b,
    // holding c = 1.
    FieldPath::fromDotted("a.b.c").assign(document, 1);
    EXPECT_EQ(*FieldPath::fromDotted("a.b.c").lookup(document), Value(1));
    // A well-formed path that leads nowhere is no error: a exists but has no x, so lookup()
    // returns null.
    EXPECT_EQ(FieldPath::fromDotted("a.x").lookup(document), nullptr);
}

class StorePathTest : public StoreTest
{
};

TEST_F(StorePathTest, EveryOperationRejectsAnInvalidPath)
{
    for (const QString &path : invalidDocumentPaths) {
        // The error has to come through the returned task. An exception thrown by the call itself
        // would escape before errorOf() had a task to look at.
        EXPECT_EQ(errorOf(store().getDocument(path)).code(), StoreError::InvalidArgument);
        EXPECT_EQ(errorOf(store().setDocument(path, {{"a", 1}})).code(), StoreError::InvalidArgument);
        EXPECT_EQ(errorOf(store().updateDocument(path, {{"a", 1}})).code(), StoreError::InvalidArgument);
        EXPECT_EQ(errorOf(store().deleteDocument(path)).code(), StoreError::InvalidArgument);
    }
    for (const QString &path : invalidCollectionPaths) {
        // Building a Query from a bad path does not throw either; the path is reported when the
        // query is run.
        EXPECT_EQ(errorOf(store().getDocuments(Query(path))).code(), StoreError::InvalidArgument);
        EXPECT_EQ(errorOf(store().addDocument(path, {})).code(), StoreError::InvalidArgument);
    }
}

TEST_F(StorePathTest, ListenersReportAnInvalidPathThroughTheirErrorHandler)
{
    std::vector<AppError> errors;
    int snapshots = 0;
    // Three segments cannot name a document, and the two of "a/b" below cannot name a collection.
    store().addSnapshotListener(
        QStringLiteral("a/b/c"), [&](const DocumentSnapshot &) { ++snapshots; },
        [&](const AppError &error) { errors.push_back(error); });
    QueryRecorder recorder;
    const ListenerRegistration queryListener =
        store().addSnapshotListener(Query("a/b").whereEqualTo("x", 1), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(processEventsUntil([&] { return errors.size() == 1 && recorder.errors.size() == 1; }));
    EXPECT_EQ(errors.front().code(), StoreError::InvalidArgument);
    EXPECT_EQ(recorder.errors.front().code(), StoreError::InvalidArgument);
    EXPECT_EQ(snapshots, 0);
    EXPECT_TRUE(recorder.snapshots.empty());
    // A listener that failed on its path is over: its registration turns inactive without a call
    // to remove().
    EXPECT_FALSE(queryListener.isActive());
}

TEST_F(StorePathTest, BatchWithAnInvalidPathWritesNothing)
{
    auto batch = store().batch();
    // The valid write comes first on purpose: a commit that checked each path only as it wrote
    // would leave this document behind.
    batch.setDocument("rooms/ok", {{"a", 1}});
    batch.setDocument("rooms/bad/", {{"a", 1}});
    // setDocument() on the batch accepted the bad path; the commit is what reports it.
    EXPECT_EQ(errorOf(batch.commit()).code(), StoreError::InvalidArgument);
    EXPECT_FALSE(read("rooms/ok").exists());
}

} // namespace
