// Access rules: single reads and writes fail whole with the permission error;
// queries and listeners see only what the signed-in user may read.

#include "StoreTest.h"

#include <QMutex>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// A small rule set: a user reads and writes their own users/<uid>/**; chat
// rooms are read and written by their participants.
class ParticipantRules : public AccessRules
{
public:
    // A room that is not stored (null data) may be read by any signed-in user, since there are no
    // participants to check; a missing document under users/ still needs the matching uid.
    bool canRead(const DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                 const DocumentLookup &) const override
    {
        if (!uid)
            return false;
        // The second segment is the owner for nested documents too: users/ann/recordings/r1 splits
        // into users, ann, recordings, r1. Reading segments[1] relies on a document path having at
        // least a collection and an id.
        const QStringList segments = path.toString().split('/');
        if (segments[0] == "users")
            return segments[1] == *uid;
        if (segments[0] == "chatrooms")
            return !data || isParticipant(*data, *uid);
        return false;
    }

    // `before` is null when the document is created and `after` when it is deleted, and a null
    // side is not checked. When both exist the user must be in both: ann changing annOnly from
    // ["ann"] to ["bob"] passes the first test and fails the second.
    bool canWrite(const DocumentPath &path, const Map *before, const Map *after, const std::optional<QString> &uid,
                  const DocumentLookup &) const override
    {
        if (!uid)
            return false;
        const QStringList segments = path.toString().split('/');
        if (segments[0] == "users")
            return segments[1] == *uid;
        if (segments[0] == "chatrooms")
            return (!before || isParticipant(*before, *uid)) && (!after || isParticipant(*after, *uid));
        return false;
    }

private:
    static bool isParticipant(const Map &room, const QString &uid)
    {
        // A room whose participantIds is missing or is not an array has no participants, so access
        // is refused.
        const auto it = room.find("participantIds");
        if (it == room.end() || it->second.type() != Value::Type::Array)
            return false;
        const Array &ids = it->second.toArray();
        return std::find(ids.begin(), ids.end(), Value(uid)) != ids.end();
    }
};

class AccessRulesTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Written before the rules are installed: without rules, all is allowed.
        put("chatrooms/shared", {{"participantIds", Array{"ann", "bob"}}, {"createdAt", 3}});
        put("chatrooms/annOnly", {{"participantIds", Array{"ann"}}, {"createdAt", 2}});
        put("chatrooms/bobOnly", {{"participantIds", Array{"bob"}}, {"createdAt", 1}});
        put("users/ann", {{"fullName", "Ann"}});
        // From here on, even the fixture's own put and read calls are subject to the rules.
        store().setAccessRules(rules);
        store().setSignedInUid(QStringLiteral("ann"));
    }
    // Newest first, the stored rooms come as shared (3), annOnly (2), bobOnly (1), before the
    // rules leave any out.
    const Query rooms = Query("chatrooms").orderBy("createdAt", Query::Direction::Descending);
    // The wrapper adds passBarrier around the participant rules, which the test of late results
    // needs to hold the store at a known point.
    const std::shared_ptr<BarrierRules> rules = std::make_shared<BarrierRules>(std::make_shared<ParticipantRules>());
};

TEST_F(AccessRulesTest, DeniedReadsFailWithThePermissionError)
{
    EXPECT_TRUE(read("users/ann").exists());
    // users/bob was never stored, yet the error is about permission, not about a missing document:
    // the rule is decided by the path alone.
    const AppError error = errorOf(store().getDocument("users/bob"));
    EXPECT_EQ(error.code(), StoreError::PermissionDenied);
    EXPECT_EQ(error.description(), "Missing or insufficient permissions.");
    EXPECT_EQ(errorOf(store().getDocument("chatrooms/bobOnly")).code(), StoreError::PermissionDenied);
    store().setSignedInUid(std::nullopt);
    EXPECT_EQ(errorOf(store().getDocument("users/ann")).code(), StoreError::PermissionDenied);
}

TEST_F(AccessRulesTest, DeniedWritesFailAndWriteNothing)
{
    EXPECT_EQ(errorOf(store().setDocument("users/bob", {{"x", 1}})).code(), StoreError::PermissionDenied);
    EXPECT_EQ(errorOf(store().updateDocument("chatrooms/bobOnly", {{"x", 1}})).code(), StoreError::PermissionDenied);
    EXPECT_EQ(errorOf(store().deleteDocument("chatrooms/bobOnly")).code(), StoreError::PermissionDenied);
    // The document after the write counts too: ann cannot hand her room to bob.
    EXPECT_EQ(errorOf(store().updateDocument("chatrooms/annOnly", {{"participantIds", Array{"bob"}}})).code(),
              StoreError::PermissionDenied);

    // Ann may not read these documents, so bob has to look whether her refused writes left
    // anything.
    store().setSignedInUid(QStringLiteral("bob"));
    EXPECT_FALSE(read("users/bob").exists());
    EXPECT_FALSE(read("chatrooms/bobOnly").get("x"));
}

TEST_F(AccessRulesTest, ABatchWithOneDeniedWriteFailsWhole)
{
    auto batch = store().batch();
    batch.setDocument("users/ann/recordings/r1", {{"a", 1}});
    batch.updateDocument("chatrooms/shared", {{"summary", "S"}});
    // The only denied write comes last, after two that would be allowed, so a commit that applied
    // writes as it went would leave traces of them.
    batch.updateDocument("chatrooms/bobOnly", {{"summary", "S"}});
    EXPECT_EQ(errorOf(batch.commit()).code(), StoreError::PermissionDenied);
    EXPECT_FALSE(read("users/ann/recordings/r1").exists());
    EXPECT_FALSE(read("chatrooms/shared").get("summary"));
}

TEST_F(AccessRulesTest, QueriesReturnOnlyReadableDocumentsWithoutFailing)
{
    EXPECT_EQ(idsOf(rooms), (QStringList{"shared", "annOnly"}));
    EXPECT_EQ(idsOf(rooms.limit(1)), QStringList{"shared"});
    // Asking for a document by id does not turn an unreadable one into an error; it is left out as
    // in any other query.
    EXPECT_EQ(idsOf(Query("chatrooms").whereDocumentIdIn({"bobOnly", "annOnly"})), QStringList{"annOnly"});
    store().setSignedInUid(std::nullopt);
    EXPECT_TRUE(idsOf(rooms).isEmpty());
}

TEST_F(AccessRulesTest, DocumentTreesLeaveOutWhatTheCallerMayNotRead)
{
    // Ann could not write bob's recording, so the rules are taken away for the setup and put back
    // before the reads.
    store().setAccessRules({});
    put("users/ann/recordings/r1", {{"a", 1}});
    put("users/bob/recordings/r1", {{"a", 1}});
    store().setAccessRules(rules);
    const std::vector<DocumentPath> annsTree = runTask(store().getDocumentTree("users/ann"));
    // The tree includes its root: users/ann comes first, then the recording. This is an ASSERT
    // because the next line indexes the vector.
    ASSERT_EQ(annsTree.size(), 2u);
    EXPECT_EQ(annsTree[1].toString(), "users/ann/recordings/r1");
    // A tree with nothing readable is empty, unlike getDocument, which fails for the same path.
    EXPECT_TRUE(runTask(store().getDocumentTree("users/bob")).empty());
}

TEST_F(AccessRulesTest, ListenersFollowTheSignedInUser)
{
    QueryRecorder recorder;
    store().addSnapshotListener(rooms.limit(2), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.lastIds(), (QStringList{"shared", "annOnly"}));

    // No document changes here; the change of user alone must bring the second snapshot.
    store().setSignedInUid(QStringLiteral("bob"));
    ASSERT_TRUE(recorder.waitFor(2));
    // The limit counts readable rooms only. In the order shared, annOnly, bobOnly, a limit applied
    // before the rules would have left bob with shared alone.
    EXPECT_EQ(recorder.lastIds(), (QStringList{"shared", "bobOnly"}));
    // The numbers are the old and the new index, with -1 for none. Shared stays at 0 and so does
    // not appear.
    EXPECT_EQ(describeChanges(recorder.snapshots[1]), (QStringList{"removed:annOnly@1>-1", "added:bobOnly@-1>1"}));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(AccessRulesTest, ResultsComputedForThePreviousUserAreNeverDelivered)
{
    QueryRecorder recorder;
    store().addSnapshotListener(rooms, recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));
    runTask(store().updateDocument("chatrooms/annOnly", {{"createdAt", 9}})); // queues a refresh as ann
    auto barrier = rules->passBarrier(store()); // ann's new result now waits on the main thread
    // Has to come before the event loop runs again, while ann's result is computed but not yet
    // delivered.
    store().setSignedInUid(QStringLiteral("bob"));
    runTask(std::move(barrier));
    ASSERT_TRUE(recorder.waitFor(2));
    runTask(rules->passBarrier(store())); // lets anything still queued arrive
    // A third snapshot would be ann's late result. It would be easy to tell, as annOnly with
    // createdAt 9 had moved to the front of it.
    ASSERT_EQ(recorder.snapshots.size(), 2u);
    EXPECT_EQ(recorder.lastIds(), (QStringList{"shared", "bobOnly"}));
}

TEST_F(AccessRulesTest, ADocumentListenerThatLosesAccessEndsWithTheError)
{
    std::vector<AppError> errors;
    int snapshots = 0;
    const ListenerRegistration registration = store().addSnapshotListener(
        "users/ann", [&](const DocumentSnapshot &) { ++snapshots; },
        [&](const AppError &error) { errors.push_back(error); });
    ASSERT_TRUE(processEventsUntil([&] { return snapshots == 1; }));
    // A document listener has nothing left to show once its one document is refused, so it ends
    // with an error, while a query listener goes on with fewer documents.
    store().setSignedInUid(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors[0].code(), StoreError::PermissionDenied);
    EXPECT_FALSE(registration.isActive());
}

// Allows everything and notes what the documents "rooms/r" and "rooms/other",
// and the collection "rooms", look like to a rule checking "log/x".
class LookupRecorder : public AccessRules
{
public:
    // What one check of log/x saw. An empty optional means that the document did not exist at that
    // point, which is different from an empty map.
    struct Seen
    {
        std::optional<Map> before;
        std::optional<Map> after;
        std::optional<Map> otherAfter;
        QStringList roomIdsBefore;
    };

    bool canRead(const DocumentPath &path, const Map *, const std::optional<QString> &,
                 const DocumentLookup &documents) const override
    {
        note(path, documents);
        return true;
    }
    bool canWrite(const DocumentPath &path, const Map *, const Map *, const std::optional<QString> &,
                  const DocumentLookup &documents) const override
    {
        note(path, documents);
        return true;
    }

    Seen seen() const
    {
        QMutexLocker lock(&m_mutex);
        return m_seen;
    }

private:
    void note(const DocumentPath &path, const DocumentLookup &documents) const
    {
        // The rule is asked about every document that is read or written, so without this filter a
        // check of rooms/r or another path would overwrite the notes about log/x.
        if (path.toString() != "log/x")
            return;
        QStringList roomIds;
        // Ordered by a field, so that the list of ids can be compared exactly: other (1) comes
        // before r (2).
        for (const DocumentSnapshot &room : documents.queryBefore(Query("rooms").orderBy("order")))
            roomIds.append(room.id());
        QMutexLocker lock(&m_mutex);
        // Replaces the notes as a whole, so seen() gives the latest check of log/x.
        m_seen = {documents.before(DocumentPath::fromString("rooms/r")),
                  documents.after(DocumentPath::fromString("rooms/r")),
                  documents.after(DocumentPath::fromString("rooms/other")), roomIds};
    }

    // Mutable because the rule methods are const; the lock lets the test read the notes even if
    // the rules are evaluated on another thread.
    mutable QMutex m_mutex;
    mutable Seen m_seen;
};

class LookupTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        put("rooms/r", {{"count", 1}, {"order", 2}});
        put("rooms/other", {{"name", "O"}, {"order", 1}});
        // Installed after the two puts, so they are not checked by the recorder.
        store().setAccessRules(rules);
    }
    std::shared_ptr<LookupRecorder> rules = std::make_shared<LookupRecorder>();
};

TEST_F(LookupTest, ACommitsRulesSeeOtherDocumentsBeforeAndAfterIt)
{
    auto batch = store().batch();
    // The writes to rooms/r lie on both sides of the write to log/x on purpose. The rule for log/x
    // must see the state after the whole commit: count raised from 1 to 2, and `extra`, which is
    // only set later in the batch.
    batch.updateDocument("rooms/r", {}, {FieldTransform::increment("count", 1)});
    batch.setDocument("log/x", {{"a", 1}});
    batch.updateDocument("rooms/r", {{"extra", true}});
    batch.setDocument("rooms/added", {{"order", 0}});
    runTask(batch.commit());
    const LookupRecorder::Seen seen = rules->seen();
    EXPECT_TRUE(seen.before && Value::identical(*seen.before, Map{{"count", 1}, {"order", 2}}));
    EXPECT_TRUE(seen.after && Value::identical(*seen.after, Map{{"count", 2}, {"order", 2}, {"extra", true}}));
    EXPECT_TRUE(seen.otherAfter && Value::identical(*seen.otherAfter, Map{{"name", "O"}, {"order", 1}}));
    // A query finds what was stored before the commit, none of its writes.
    EXPECT_EQ(seen.roomIdsBefore, (QStringList{"other", "r"}));

    batch = store().batch();
    batch.deleteDocument("rooms/r");
    batch.setDocument("log/x", {{"a", 2}});
    runTask(batch.commit());
    // The deleted room is still there before the commit and gone after it, although the delete
    // comes ahead of log/x in the batch.
    EXPECT_TRUE(rules->seen().before);
    EXPECT_FALSE(rules->seen().after);
    // rooms/added has order 0 and was stored by the first commit, so it now leads the list; r is
    // still found because the query ignores this batch's delete.
    EXPECT_EQ(rules->seen().roomIdsBefore, (QStringList{"added", "other", "r"}));
}

TEST_F(LookupTest, ReadsSeeOtherDocumentsAsStored)
{
    put("log/x", {{"a", 1}});
    // The put was already noted through canWrite. This read goes through canRead and replaces
    // those notes, so the checks below are about the read.
    read("log/x");
    const LookupRecorder::Seen seen = rules->seen();
    EXPECT_TRUE(seen.before && Value::identical(*seen.before, Map{{"count", 1}, {"order", 2}}));
    // A read changes nothing, so before and after must be the same.
    EXPECT_TRUE(seen.after && Value::identical(*seen.after, *seen.before));
    EXPECT_EQ(seen.roomIdsBefore, (QStringList{"other", "r"}));
}

// A room is readable when a query for open rooms finds it: each document of
// a query for open rooms makes the rule run that same query again, inside it.
class OpenRoomRules : public AccessRules
{
public:
    bool canRead(const DocumentPath &path, const Map *, const std::optional<QString> &,
                 const DocumentLookup &documents) const override
    {
        // The look-up must not apply these rules to its own results: that would call canRead again
        // for each room found, and the recursion would not end.
        for (const DocumentSnapshot &room : documents.queryBefore(openRooms()))
            if (room.path() == path)
                return true;
        return false;
    }
    bool canWrite(const DocumentPath &, const Map *, const Map *, const std::optional<QString> &,
                  const DocumentLookup &) const override
    {
        return true;
    }
    // Shared by the rule and the test, so that the outer and the inner query have exactly the same
    // shape.
    static Query openRooms() { return Query("rooms").whereEqualTo("kind", "open"); }
};

TEST_F(StoreTest, ALookUpQueryRunsInsideAQueryOfTheSameShape)
{
    // Rooms a and c are open and b is closed.
    for (const char *id : {"a", "b", "c"})
        put(QStringLiteral("rooms/") + id, {{"kind", QString::fromLatin1(id) == "b" ? "closed" : "open"}});
    store().setAccessRules(std::make_shared<OpenRoomRules>());
    EXPECT_EQ(idsOf(OpenRoomRules::openRooms()), (QStringList{"a", "c"}));
    // This query does match b, so only the rule can have left it out; the query before would have
    // skipped it by its own filter.
    EXPECT_EQ(idsOf(Query("rooms")), (QStringList{"a", "c"}));
}

} // namespace
