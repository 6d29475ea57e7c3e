// Queries and listeners in the face of a damaged document and of a file kept
// busy by another connection: the rest is delivered and listeners live on.

#include "StoreTest.h"

#include "platform/store/SqliteConnection.h"
#include "platform/store/internal/DocumentCodec.h"
#include "platform/store/internal/SnapshotListeners.h"
#include "platform/system/LogCapture.h"
#include "support/TestServer.h"

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// A room is read by its owner while "access/<room id>" exists: a rule that
// decodes the room and looks another document up. Everything may be written.
class OwnerRules : public AccessRules
{
public:
    bool canRead(const DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                 const DocumentLookup &documents) const override
    {
        if (path.collection().toString() != QLatin1String("rooms"))
            return true;
        const auto owner = data ? data->find("owner") : Map::const_iterator();
        return uid && data && owner != data->end() && owner->second == Value(*uid)
            && documents.before(DocumentPath::fromString("access/" + path.documentId())).has_value();
    }
    bool canWrite(const DocumentPath &, const Map *, const Map *, const std::optional<QString> &,
                  const DocumentLookup &) const override
    {
        return true;
    }
};

class DamagedDocumentTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store().setAccessRules(std::make_shared<OwnerRules>());
    }

    // The access first: listeners of rooms hear only of commits to rooms.
    void putRoom(const QString &id, int64_t createdAt, const QString &owner)
    {
        put("access/" + id, {{"granted", true}});
        put("rooms/" + id, {{"createdAt", createdAt}, {"owner", owner}});
    }

    // Overwrites the stored bytes: the start of a real document, cut short,
    // so that its text is in the file but it no longer decodes.
    void damage(const QString &path)
    {
        const DocumentPath document = DocumentPath::fromString(path);
        SqliteConnection file(databasePath());
        auto update = file.cached(
            QStringLiteral("UPDATE store_documents SET data = ?3 WHERE document_id = ?2"
                           " AND collection_id = (SELECT collection_id FROM store_collections WHERE path = ?1)"));
        const QByteArray secret = DocumentCodec::encode({{"title", "secret plans"}, {"owner", "u1"}});
        update->bind(1, document.collection().toString()).bind(2, document.documentId()).bind(3, secret.chopped(1));
        update->run();
    }

    static bool mentionsOnly(const LogCapture &log, const QString &path)
    {
        return log.contains(path) && !log.lines().join('\n').contains(QStringLiteral("secret"));
    }

    const Query rooms = Query("rooms").orderBy("createdAt");
};

TEST_F(DamagedDocumentTest, ADamagedDocumentIsLeftOutOfEveryUsersListenerWhichLivesOn)
{
    putRoom("a", 1, "u1");
    putRoom("b", 2, "u1");
    putRoom("c", 3, "u2");
    putRoom("d", 4, "u2");
    damage("rooms/b");

    const struct
    {
        const char *uid;
        QStringList first;
        const char *added;
        QStringList later;
    } cases[] = {
        {"u1", {"a"}, "e", {"a", "e"}},           // the damaged room's owner
        {"u2", {"c", "d"}, "f", {"c", "d", "f"}}, // someone whose rule never sees it
    };
    int64_t createdAt = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uid);
        store().setSignedInUid(QString::fromUtf8(c.uid));
        LogCapture log;
        QueryRecorder recorder;
        ListenerRegistration registration =
            store().addSnapshotListener(rooms, recorder.onSnapshot(), recorder.onError());
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_EQ(recorder.lastIds(), c.first);
        EXPECT_TRUE(mentionsOnly(log, "rooms/b")) << log.lines().join('\n').toStdString();
        EXPECT_EQ(idsOf(rooms), c.first);

        putRoom(c.added, createdAt++, c.uid);
        ASSERT_TRUE(recorder.waitFor(2));
        EXPECT_EQ(recorder.lastIds(), c.later);
        EXPECT_TRUE(recorder.errors.empty());
        EXPECT_TRUE(registration.isActive());
        registration.remove();
    }
}

TEST_F(DamagedDocumentTest, ADamagedDocumentARuleLooksUpLeavesOutOnlyWhatItDecides)
{
    store().setSignedInUid(QStringLiteral("u1"));
    putRoom("a", 1, "u1");
    putRoom("b", 2, "u1");
    damage("access/b");
    LogCapture log;
    QueryRecorder recorder;
    store().addSnapshotListener(rooms, recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.lastIds(), QStringList{"a"});
    EXPECT_TRUE(mentionsOnly(log, "access/b")) << log.lines().join('\n').toStdString();

    putRoom("c", 3, "u1");
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.lastIds(), (QStringList{"a", "c"}));
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(DamagedDocumentTest, ATreeLeavesOutADamagedDocumentThatAloneIsAClearError)
{
    store().setAccessRules({});
    put("users/u1", {{"name", "Ann"}});
    put("users/u1/notes/n1", {{"text", "one"}});
    put("users/u1/notes/n2", {{"text", "two"}});
    damage("users/u1/notes/n1");

    const std::vector<DocumentPath> tree = runTask(store().getDocumentTree("users/u1"));
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].toString(), QStringLiteral("users/u1"));
    EXPECT_EQ(tree[1].toString(), QStringLiteral("users/u1/notes/n2"));

    const AppError error = errorOf(store().getDocument("users/u1/notes/n1"));
    EXPECT_TRUE(StoreError::is(error, StoreError::DataLoss));
    EXPECT_TRUE(error.description().contains(QStringLiteral("users/u1/notes/n1")));
}

// Documents stored under an id that is no single path segment, past the
// checks of every write (by hand, or by an older version): on the file by
// renaming a stored document, on the server by its owner writing the table
// directly.
class UnnamedDocumentTest : public StoreTestOnBothBackends
{
protected:
    void plant(const QString &collection, const QString &id)
    {
        if (backendKind() == StoreBackendKind::Server) {
            TestServer::instance()->execute(R"(INSERT INTO quorvel.documents VALUES ($1, $2, '{"n": {"$int": "1"}}'))",
                                            {collection.toUtf8(), id.toUtf8()});
            return;
        }
        put(collection + "/planted", {{"n", 1}});
        SqliteConnection file(databasePath());
        auto rename = file.cached(
            QStringLiteral("UPDATE store_documents SET document_id = ?2 WHERE document_id = 'planted'"
                           " AND collection_id = (SELECT collection_id FROM store_collections WHERE path = ?1)"));
        rename->bind(1, collection).bind(2, id);
        rename->run();
    }
};

TEST_P(UnnamedDocumentTest, IsLeftOutOfQueriesTreesAndListenersWhichLiveOn)
{
    put("rooms/ok", {{"n", 1}});
    put("users/u1", {{"n", 1}});
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}) {
        plant("rooms", id);
        plant("users/u1/notes", id);
    }
    LogCapture log;
    QueryRecorder recorder;
    const ListenerRegistration registration =
        store().addSnapshotListener(Query("rooms"), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.lastIds(), QStringList{"ok"});
    EXPECT_TRUE(log.contains(QStringLiteral("Left out of a read: A stored document has no valid path")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(idsOf(Query("rooms")), QStringList{"ok"});
    const std::vector<DocumentPath> tree = runTask(store().getDocumentTree("users/u1"));
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.front().toString(), QStringLiteral("users/u1"));

    put("rooms/new", {{"n", 2}});
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.lastIds(), (QStringList{"new", "ok"}));
    EXPECT_TRUE(registration.isActive());
    EXPECT_TRUE(recorder.errors.empty());
}

INSTANTIATE_ON_BOTH_STORE_BACKENDS(UnnamedDocumentTest);

// A second store on the file that gives up on a lock at once, while this
// connection holds the file's write lock: its first use (which creates the
// tables in a write transaction) fails as busy.
class BusyFileTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        put("rooms/a", {{"createdAt", 1}});
        m_locker = std::make_unique<SqliteConnection>(databasePath());
        lock();
        m_impatient = std::make_unique<DocumentStore>(databasePath(), std::chrono::milliseconds(0));
    }
    void TearDown() override
    {
        m_impatient.reset();
        m_locker.reset();
        StoreTest::TearDown();
    }

    DocumentStore &impatient() { return *m_impatient; }
    void lock() { m_locker->execute("BEGIN IMMEDIATE"); }
    void unlock() { m_locker->execute("ROLLBACK"); }
    bool waitForRetry()
    {
        return processEventsUntil([&] { return clock().activeTimerCount() == 1; });
    }

    const Query rooms = Query("rooms").orderBy("createdAt");

private:
    std::unique_ptr<SqliteConnection> m_locker;
    std::unique_ptr<DocumentStore> m_impatient;
};

TEST_F(BusyFileTest, AListenerReadsAgainOnTheClockOnceTheFileIsFree)
{
    LogCapture log;
    QueryRecorder recorder;
    const ListenerRegistration registration =
        impatient().addSnapshotListener(rooms, recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(waitForRetry());
    EXPECT_TRUE(log.contains(QStringLiteral("The listener of rooms reads again in 250 ms")))
        << log.lines().join('\n').toStdString();

    unlock();
    runTask(impatient().getDocument("settle/marker")); // the file opens now
    EXPECT_TRUE(recorder.snapshots.empty());           // the listener waits for the clock
    clock().advance(SnapshotListeners::firstRetryDelay);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.lastIds(), QStringList{"a"});

    runTask(impatient().setDocument("rooms/b", {{"createdAt", 2}}));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.lastIds(), (QStringList{"a", "b"}));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_TRUE(registration.isActive());
}

// The notice is due once the listener has failed for busyNoticeAfter, not at
// the first retry after it (with the doubling delays, almost 2 s later).
TEST_F(BusyFileTest, TheStoreSaysItIsBusyAsSoonAsTheListenerHasFailedForTheNoticeDelay)
{
    using std::chrono::milliseconds;
    QueryRecorder recorder;
    const ListenerRegistration registration =
        impatient().addSnapshotListener(rooms, recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(waitForRetry());
    const milliseconds step = SnapshotListeners::firstRetryDelay;
    for (milliseconds failingFor{0}; failingFor < SnapshotListeners::busyNoticeAfter; failingFor += step) {
        SCOPED_TRACE(failingFor.count());
        EXPECT_FALSE(impatient().isBusy());
        clock().advance(step);
        ASSERT_TRUE(waitForRetry());
    }
    EXPECT_TRUE(impatient().isBusy());
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_TRUE(registration.isActive());
}

// Two minutes of a busy file: the listener keeps trying, each delay twice
// the one before up to the longest, the store says it is busy once the
// listener has failed for 10 s, and the listener reads as soon as the file
// is free.
TEST_F(BusyFileTest, AFileThatStaysBusyKeepsTheListenerWaitingAndTheStoreSaysItIsBusy)
{
    using std::chrono::milliseconds;
    std::vector<bool> busyChanges;
    QObject::connect(&impatient(), &DocumentStore::busyChanged, [&](bool busy) { busyChanges.push_back(busy); });
    LogCapture log;
    QueryRecorder recorder;
    const ListenerRegistration registration =
        impatient().addSnapshotListener(rooms, recorder.onSnapshot(), recorder.onError());

    // Each round waits for the failed read to re-arm the retry.
    milliseconds failingFor{0};
    milliseconds delay = SnapshotListeners::firstRetryDelay;
    for (int retry = 0; failingFor < std::chrono::minutes(2); ++retry) {
        SCOPED_TRACE(retry);
        ASSERT_TRUE(waitForRetry());
        EXPECT_EQ(impatient().isBusy(), failingFor >= SnapshotListeners::busyNoticeAfter);
        clock().advance(delay);
        failingFor += delay;
        delay = std::min(delay * 2, SnapshotListeners::maxRetryDelay);
    }
    QStringList delays;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QStringLiteral("The listener of rooms reads again in ")))
            delays.append(line.section(QLatin1Char(' '), 7, 7));
    }
    EXPECT_EQ(delays, (QStringList{"250", "500", "1000", "2000", "4000"}));
    EXPECT_EQ(busyChanges, std::vector<bool>{true});
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_TRUE(recorder.snapshots.empty());
    EXPECT_TRUE(registration.isActive());

    ASSERT_TRUE(waitForRetry());
    unlock();
    clock().advance(delay);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.lastIds(), QStringList{"a"});
    EXPECT_FALSE(impatient().isBusy());
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(clock().activeTimerCount(), 0);
}

TEST_F(BusyFileTest, AWriteThatMeetsTheLockFailsWholeAsUnavailable)
{
    unlock();
    EXPECT_TRUE(read("rooms/a").exists());
    EXPECT_FALSE(runTask(impatient().getDocument("rooms/b")).exists()); // the file is open now
    lock();
    WriteBatch batch = impatient().batch();
    batch.setDocument("rooms/b", {{"createdAt", 2}});
    batch.deleteDocument("rooms/a");
    EXPECT_TRUE(StoreError::is(errorOf(batch.commit()), StoreError::Unavailable));

    unlock();
    EXPECT_TRUE(read("rooms/a").exists());
    EXPECT_FALSE(read("rooms/b").exists());
}

} // namespace
