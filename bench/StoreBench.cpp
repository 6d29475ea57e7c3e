// Speed of the document store: the library's recordings query over growing
// collections (it must not scan), single writes, 20-document batches, how
// soon a listener hears of a commit, and (on the server) what a storm of
// notices that anyone may send costs.
//
//   build/bench/store_bench [--benchmark_filter=...]
//
// With QUORVEL_BENCH_POSTGRES set to libpq's parameters of a server's owner
// (whose database "quorvel_template" holds server/*.sql, as the test server
// of scripts/test-postgres.sh does), the same benchmarks run on the server
// backend, each size in a database "store_bench_<rooms>" made afresh.

#include "platform/store/DocumentStore.h"
#include "platform/store/internal/StoreBackend.h"
#include "support/RunTask.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>

using namespace quorvel;
using namespace quorvel::store;
using quorvel::test::runTask;

namespace {

const QString benchUser = QStringLiteral("benchUserUid0000000000000000");
constexpr int roomsOfTheUser = 200;
constexpr int64_t firstCreatedAt = 1'700'000'000;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A fresh database for `rooms` on the benchmark's server, as its owner.
QByteArray serverDatabase(const QByteArray &server, int rooms)
{
    const QByteArray name = "store_bench_" + QByteArray::number(rooms);
    PGconn *connection = PQconnectdb((server + " dbname=postgres").constData());
    // Fixed names of this code, not input: no parameters needed.
    for (const QByteArray &sql : {"DROP DATABASE IF EXISTS " + name + " WITH (FORCE)",
                                  "CREATE DATABASE " + name + " TEMPLATE quorvel_template"})
        PQclear(PQexec(connection, sql.constData()));
    PQfinish(connection);
    return server + " dbname=" + name;
}

// A store on the documents of `rooms` (a new connection each time); the
// first one for a size makes its database fresh.
std::unique_ptr<DocumentStore> makeStore(int rooms)
{
    const QString file = folder().filePath(QStringLiteral("rooms-%1.sqlite").arg(rooms));
    const QByteArray server = qgetenv("QUORVEL_BENCH_POSTGRES");
    if (server.isEmpty())
        return std::make_unique<DocumentStore>(file);
    static std::map<int, QByteArray> logins;
    if (!logins.contains(rooms))
        logins[rooms] = serverDatabase(server, rooms);
    const QByteArray login = logins[rooms];
    return std::make_unique<DocumentStore>(
        file, DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; }));
}

// On the server, the statistics its autovacuum would gather after such a
// load, so the planner sees the table as it is.
void analyzeServer(int rooms)
{
    const QByteArray server = qgetenv("QUORVEL_BENCH_POSTGRES");
    if (server.isEmpty())
        return;
    PGconn *connection = PQconnectdb((server + " dbname=store_bench_" + QByteArray::number(rooms)).constData());
    PQclear(PQexec(connection, "ANALYZE quorvel.documents"));
    PQfinish(connection);
}

// A chat room shaped like the application's, with a summary long enough to
// be realistic.
Map chatRoom(int index, const QString &owner, bool hasRecording)
{
    const Timestamp createdAt(firstCreatedAt + index, 0);
    return {
        {QStringLiteral("id"), QStringLiteral("room%1").arg(index)},
        {QStringLiteral("type"), QStringLiteral("transcription")},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("lastActivity"), createdAt},
        {QStringLiteral("participantIds"), Array{owner, QStringLiteral("aiAssistantUid")}},
        {QStringLiteral("isGroupChat"), false},
        {QStringLiteral("messageCount"), index % 17},
        {QStringLiteral("chatTitle"), QStringLiteral("Weekly meeting %1").arg(index)},
        {QStringLiteral("isRead"), true},
        {QStringLiteral("whoRead"), Array{owner}},
        {QStringLiteral("recordingId"), hasRecording ? QStringLiteral("%1.5").arg(firstCreatedAt + index) : QString()},
        {QStringLiteral("recordingDuration"), 1800.5},
        {QStringLiteral("fileName"), QStringLiteral("%1.m4a").arg(firstCreatedAt + index)},
        {QStringLiteral("summary"),
         QStringLiteral("The team reviewed the plan, agreed on the next steps and assigned "
                        "the open questions to the owners of each area (%1).")
             .arg(index)},
    };
}

// The store holding `rooms` chat rooms, of which a fixed 200 belong to the
// benchmark's user (spread evenly); one room in ten, the user's included, is
// not bound to a recording. Built once per size.
DocumentStore &storeWith(int rooms)
{
    static std::map<int, std::unique_ptr<DocumentStore>> stores;
    auto &store = stores[rooms];
    if (store)
        return *store;
    store = makeStore(rooms);
    const int stride = rooms / roomsOfTheUser;
    // The server's commit function copies its record of the touched
    // documents at every write, so a commit's cost grows with the square of
    // its size; the app's own commits are far smaller than these.
    constexpr int batchSize = 500;
    for (int start = 0; start < rooms; start += batchSize) {
        WriteBatch batch = store->batch();
        for (int i = start; i < std::min(rooms, start + batchSize); ++i) {
            const bool usersRoom = i % stride == 0;
            const QString owner = usersRoom ? benchUser : QStringLiteral("user%1").arg(i % 997);
            const bool hasRecording = (usersRoom ? i / stride : i) % 10 != 3;
            batch.setDocument(QStringLiteral("chatrooms/room%1").arg(i), chatRoom(i, owner, hasRecording));
        }
        runTask(batch.commit());
    }
    analyzeServer(rooms);
    return *store;
}

Query recordingsQuery()
{
    return Query(QStringLiteral("chatrooms"))
        .whereArrayContains(QStringLiteral("participantIds"), benchUser)
        .whereGreaterThan(QStringLiteral("recordingId"), QString())
        .orderBy(QStringLiteral("createdAt"), Query::Direction::Descending)
        .limit(20);
}

void BM_RecordingsQuery(benchmark::State &state)
{
    DocumentStore &store = storeWith(int(state.range(0)));
    const Query query = recordingsQuery();
    int results = 0;
    for (auto _ : state)
        results = runTask(store.getDocuments(query)).size();
    state.counters["results"] = results;
}
BENCHMARK(BM_RecordingsQuery)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_SingleDocumentWrite(benchmark::State &state)
{
    DocumentStore &store = storeWith(1'000);
    int index = 0;
    for (auto _ : state) {
        runTask(
            store.setDocument(QStringLiteral("chatrooms/write%1").arg(index % 100), chatRoom(index, benchUser, true)));
        ++index;
    }
}
BENCHMARK(BM_SingleDocumentWrite)->Unit(benchmark::kMicrosecond);

void BM_Batch20(benchmark::State &state)
{
    DocumentStore &store = storeWith(1'000);
    int index = 0;
    for (auto _ : state) {
        WriteBatch batch = store.batch();
        for (int i = 0; i < 20; ++i, ++index)
            batch.setDocument(QStringLiteral("chatrooms/batch%1").arg(index % 200), chatRoom(index, benchUser, true));
        runTask(batch.commit());
    }
}
BENCHMARK(BM_Batch20)->Unit(benchmark::kMicrosecond);

// Time from the end of a commit to the listener's delivery of it (the
// iteration time), on the recordings query over 10,000 rooms; each commit
// makes the user's first room the newest, which changes the result.
void BM_ListenerDelivery(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    DocumentStore &store = storeWith(10'000);
    int deliveries = 0;
    ListenerRegistration registration =
        store.addSnapshotListener(recordingsQuery(), [&](const QuerySnapshot &) { ++deliveries; });
    while (deliveries == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Static: the benchmark function runs several times on the same store,
    // and every commit must really change the room.
    static int64_t createdAt = firstCreatedAt * 2;
    for (auto _ : state) {
        const int before = deliveries;
        Map newest{{QStringLiteral("createdAt"), Timestamp(++createdAt, 0)}};
        runTask(store.setDocument(QStringLiteral("chatrooms/room0"), std::move(newest), SetMode::Merge));
        const auto committed = Clock::now();
        while (deliveries == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - committed).count());
    }
    registration.remove();
}
BENCHMARK(BM_ListenerDelivery)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same, with the commit made through another connection: the path a
// commit of another program (another computer, on the server) takes, through
// the file's data version or the server's notice.
void BM_ListenerDeliveryFromAnotherConnection(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    DocumentStore &store = storeWith(10'000);
    static const std::unique_ptr<DocumentStore> other = makeStore(10'000);
    int deliveries = 0;
    ListenerRegistration registration =
        store.addSnapshotListener(recordingsQuery(), [&](const QuerySnapshot &) { ++deliveries; });
    while (deliveries == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    static int64_t createdAt = firstCreatedAt * 3;
    for (auto _ : state) {
        const int before = deliveries;
        Map newest{{QStringLiteral("createdAt"), Timestamp(++createdAt, 0)}};
        runTask(other->setDocument(QStringLiteral("chatrooms/room0"), std::move(newest), SetMode::Merge));
        const auto committed = Clock::now();
        while (deliveries == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - committed).count());
    }
    registration.remove();
}
BENCHMARK(BM_ListenerDeliveryFromAnotherConnection)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A backend that counts the queries it runs: the listeners' re-reads.
class CountingBackend final : public StoreBackend
{
public:
    CountingBackend(std::unique_ptr<StoreBackend> inner, std::shared_ptr<std::atomic_int> queries)
        : m_inner(std::move(inner))
        , m_queries(std::move(queries))
    {
    }

    DocumentSnapshot document(const QString &path, const AccessContext &access) override
    {
        return m_inner->document(path, access);
    }
    std::vector<DocumentSnapshot> query(const Query &query, const AccessContext &access) override
    {
        ++*m_queries;
        return m_inner->query(query, access);
    }
    std::vector<DocumentPath> documentTree(const QString &path, const AccessContext &access) override
    {
        return m_inner->documentTree(path, access);
    }
    std::vector<DocumentPath> commit(const std::vector<DocumentWrite> &writes, const AccessContext &access,
                                     const Timestamp &now) override
    {
        return m_inner->commit(writes, access, now);
    }
    void startWatching() override { m_inner->startWatching(); }
    void stopWatching() override { m_inner->stopWatching(); }
    bool hasForeignChanges() override { return m_inner->hasForeignChanges(); }
    std::chrono::milliseconds pollInterval() const override { return m_inner->pollInterval(); }
    std::chrono::milliseconds unheardFor() const override { return m_inner->unheardFor(); }

private:
    const std::unique_ptr<StoreBackend> m_inner;
    const std::shared_ptr<std::atomic_int> m_queries;
};

// Another login sends 2,000 notices on the store's channel as fast as it
// can (any role may): how many times a second each of five listening
// queries reads again meanwhile. Server only.
void BM_NotifyStorm(benchmark::State &state)
{
    const QByteArray server = qgetenv("QUORVEL_BENCH_POSTGRES");
    if (server.isEmpty()) {
        state.SkipWithError("needs QUORVEL_BENCH_POSTGRES");
        return;
    }
    constexpr int listeners = 5;
    constexpr int notices = 2000;
    storeWith(200); // makes the database
    const QByteArray login = server + " dbname=store_bench_200";
    auto queries = std::make_shared<std::atomic_int>(0);
    const DocumentStore::BackendFactory inner =
        DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; });
    DocumentStore store(folder().filePath(QStringLiteral("storm.sqlite")),
                        [inner, queries] { return std::make_unique<CountingBackend>(inner(), queries); });
    int delivered = 0;
    std::vector<ListenerRegistration> registrations;
    for (int listener = 0; listener < listeners; ++listener)
        registrations.push_back(
            store.addSnapshotListener(recordingsQuery(), [&](const QuerySnapshot &) { ++delivered; }));
    while (delivered < listeners)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    PGconn *notifier = PQconnectdb(login.constData());
    for (auto _ : state) {
        const int before = *queries;
        QElapsedTimer storm;
        storm.start();
        for (int notice = 0; notice < notices; ++notice) {
            PQclear(PQexec(notifier, "NOTIFY quorvel_documents"));
            if (notice % 20 == 0)
                QCoreApplication::processEvents();
        }
        const double seconds = double(storm.nsecsElapsed()) / 1e9;
        // The trailing re-read after the storm belongs to it.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const int reads = *queries - before;
        state.counters["notices_per_second"] = notices / seconds;
        state.counters["reads_per_second_per_query"] = reads / listeners / seconds;
        state.counters["reads"] = reads;
    }
    PQfinish(notifier);
}
BENCHMARK(BM_NotifyStorm)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
