/*
 * Gives each test a store of its own, on a SQLite file or on the emptied test server, and turns
 * the store's asynchronous tasks into plain calls. SetUp prepares the backend before makeStore
 * opens a store on it; reopen uses the same factory. BarrierRules links two threads through a
 * semaphore: the access check of one agreed document releases it and passBarrier waits for it. The
 * remaining helpers turn query results into strings that a test can compare.
 */
#include "StoreTest.h"

#include "support/TestServer.h"

namespace quorvel::test {

using namespace store;

void StoreTest::SetUp()
{
    TestEnvironment::SetUp();
    if (backendKind() == StoreBackendKind::Server) {
        // Skipping returns from SetUp with m_store still null. The test body does not run then,
        // but TearDown does, and its reset() of a null pointer does nothing.
        if (!TestServer::instance())
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        TestServer::instance()->clear();
    }
    m_store = makeStore();
}

std::unique_ptr<DocumentStore> StoreTest::makeStore() const
{
    if (backendKind() == StoreBackendKind::Embedded)
        return std::make_unique<DocumentStore>(databasePath());
    // Copied into the lambda, which outlives this call inside the store. It ignores the user id,
    // so every user logs in as the owner.
    const QByteArray owner = TestServer::instance()->ownerLogin();
    return std::make_unique<DocumentStore>(
        databasePath(), DocumentStore::serverBackend([owner](const std::optional<QString> &) { return owner; }));
}

void StoreTest::TearDown()
{
    // The store goes first, as its database file lies in the data folder of the environment.
    m_store.reset();
    TestEnvironment::TearDown();
}

QString StoreTest::databasePath() const
{
    return dataFolder() + QStringLiteral("/store.sqlite");
}

void StoreTest::reopen()
{
    // makeStore() would run before the assignment destroys the old store, so without this both
    // would be open on one file for a moment.
    closeStore();
    m_store = makeStore();
}

void StoreTest::closeStore()
{
    m_store.reset();
}

void StoreTest::put(const QString &path, Map data)
{
    runTask(store().setDocument(path, std::move(data)));
}

DocumentSnapshot StoreTest::read(const QString &path)
{
    return runTask(store().getDocument(path));
}

QStringList StoreTest::idsOf(const Query &query)
{
    const QuerySnapshot snapshot = runTask(store().getDocuments(query));
    QStringList ids;
    for (const DocumentSnapshot &document : snapshot.documents())
        ids.append(document.id());
    return ids;
}

void StoreTest::settle()
{
    // The worker runs jobs in order and results reach the main thread in
    // order, so once this read is back everything before it has arrived.
    runTask(store().getDocument(QStringLiteral("settle/marker")));
}

BarrierRules::BarrierRules(std::shared_ptr<const AccessRules> inner)
    : m_inner(std::move(inner))
{
}

bool BarrierRules::canRead(const DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                           const DocumentLookup &documents) const
{
    // Answered before m_inner is asked, so the barrier also works with inner rules that deny
    // everything.
    if (path.toString() == QLatin1String("barrier/b")) {
        m_reached.release();
        return true;
    }
    return !m_inner || m_inner->canRead(path, data, uid, documents);
}

bool BarrierRules::canWrite(const DocumentPath &path, const Map *before, const Map *after,
                            const std::optional<QString> &uid, const DocumentLookup &documents) const
{
    return !m_inner || m_inner->canWrite(path, before, after, uid, documents);
}

QCoro::Task<DocumentSnapshot> BarrierRules::passBarrier(DocumentStore &store)
{
    auto read = store.getDocument(QStringLiteral("barrier/b"));
    // Blocks without running an event loop. After 5000 ms it records a failure, but the caller
    // still gets the read.
    EXPECT_TRUE(m_reached.tryAcquire(1, 5000)) << "the worker did not reach the barrier";
    return read;
}

QStringList QueryRecorder::lastIds() const
{
    QStringList ids;
    // back() needs at least one snapshot, so wait for the first one before calling this.
    for (const DocumentSnapshot &document : snapshots.back().documents())
        ids.append(document.id());
    return ids;
}

::testing::internal::ParamGenerator<StoreBackendKind> bothStoreBackends()
{
    return ::testing::Values(StoreBackendKind::Embedded, StoreBackendKind::Server);
}

std::string storeBackendName(const ::testing::TestParamInfo<StoreBackendKind> &info)
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    return info.param == StoreBackendKind::Embedded ? "Embedded" : "Server";
}

QStringList describeChanges(const QuerySnapshot &snapshot)
{
    QStringList lines;
    for (const DocumentChange &change : snapshot.documentChanges()) {
        const char *type = change.type() == DocumentChange::Type::Added ? "added"
            : change.type() == DocumentChange::Type::Modified           ? "modified"
                                                                        : "removed";
        // A document that moved from third to first place gives "modified:a@2>0".
        lines.append(QStringLiteral("%1:%2@%3>%4")
                         .arg(QLatin1String(type), change.document().id())
                         .arg(change.oldIndex())
                         .arg(change.newIndex()));
    }
    return lines;
}

} // namespace quorvel::test
