// Speed of the document store: the library's recordings query over growing
// collections (it must not scan), single writes, 20-document batches, how
// soon a listener hears of a commit, and (on the server) what a storm of
// notices that anyone may send costs, what a team's changes cost the server
// and its apps, and a chat's re-read in a large table.
//
//   build/bench/store_bench [--benchmark_filter=...]
//
// With QUORVEL_BENCH_POSTGRES set to libpq's parameters of a server's owner
// (whose database "quorvel_template" holds server/*.sql, as the test server
// of scripts/test-postgres.sh does), the same benchmarks run on the server
// backend, each size in a database "store_bench_<rooms>" made afresh.

#include "platform/store/DocumentStore.h"
#include "platform/store/internal/StoreBackend.h"
#include "support/CountingBackend.h"
#include "support/RunTask.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace quorvel;
using namespace quorvel::store;
using quorvel::test::BackendReads;
using quorvel::test::CountingBackend;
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

// A fresh database `name` on the benchmark's server, as its owner.
QByteArray serverDatabase(const QByteArray &server, const QByteArray &name)
{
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
        logins[rooms] = serverDatabase(server, "store_bench_" + QByteArray::number(rooms));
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
    auto queries = std::make_shared<BackendReads>();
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
        const int before = queries->total();
        QElapsedTimer storm;
        storm.start();
        for (int notice = 0; notice < notices; ++notice) {
            // Notices with no payload this app reads: a change of everything.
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
        const int reads = queries->total() - before;
        state.counters["notices_per_second"] = notices / seconds;
        state.counters["reads_per_second_per_query"] = reads / listeners / seconds;
        state.counters["reads"] = reads;
    }
    PQfinish(notifier);
}
BENCHMARK(BM_NotifyStorm)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs `sql` with bound parameters on `login`'s database; the first value
// of its first row, or its error on stderr.
QByteArray execute(const QByteArray &login, const char *sql, const std::vector<QByteArray> &parameters = {})
{
    PGconn *connection = PQconnectdb(login.constData());
    std::vector<const char *> values;
    for (const QByteArray &parameter : parameters)
        values.push_back(parameter.constData());
    PGresult *result = PQexecParams(connection, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    QByteArray value;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    else if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
        fprintf(stderr, "%s\n", PQresultErrorMessage(result));
    PQclear(result);
    PQfinish(connection);
    return value;
}

// CPU time the server's processes serving `login`'s database have spent so
// far, from /proc (the server runs on this machine), in milliseconds.
double serverCpuMilliseconds(const QByteArray &login)
{
    const QList<QByteArray> pids =
        execute(login, "SELECT string_agg(pid::text, ' ') FROM pg_stat_activity WHERE datname = current_database()")
            .split(' ');
    double ticks = 0;
    for (const QByteArray &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's closing parenthesis: fields 3 onwards; utime and stime are 14 and 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields[11].toDouble() + fields[12].toDouble();
    }
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// A team on one server: `clients` stores, each its own connection as one
// running app, each listening as the library and one open recording do (its
// user's recordings, that recording's room and its message copies). User i
// owns 10 rooms shared with user i + 1 (two participants each). Once a second
// another connection renames a room; reported: the listeners' re-reads per
// change across all clients (each one query of the server), the p95 time
// from the commit to the deliveries in the apps the room concerns, the
// server's CPU per change (over the whole second: with what the listening
// connections cost at rest, reported beside it), and the re-reads that
// commits no listener reads cause. Server only.
void BM_TeamChanges(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray server = qgetenv("QUORVEL_BENCH_POSTGRES");
    if (server.isEmpty()) {
        state.SkipWithError("needs QUORVEL_BENCH_POSTGRES");
        return;
    }
    const auto clients = int(state.range(0));
    constexpr int roomsPerUser = 10;
    constexpr int changes = 20;
    const QByteArray count = QByteArray::number(clients);
    const QByteArray login = serverDatabase(server, "store_bench_team_" + count);
    execute(login,
            "INSERT INTO quorvel.documents SELECT 'chatrooms', 'room' || u || '_' || r, jsonb_build_object("
            "'participantIds', jsonb_build_array('user' || u, 'user' || (u + 1) % $1::int), "
            "'recordingId', 'rec' || u || '_' || r, 'chatTitle', 'Meeting ' || r, "
            "'createdAt', jsonb_build_object('$ts', jsonb_build_array(1700000000 + r, 0))) "
            "FROM generate_series(0, $1::int - 1) AS u, generate_series(0, $2::int - 1) AS r",
            {count, QByteArray::number(roomsPerUser)});
    execute(login,
            "INSERT INTO quorvel.documents SELECT 'messages/user' || u || '/room' || u || '_0', 'm' || m, "
            "jsonb_build_object('messageText', 'Message ' || m, "
            "'timestamp', jsonb_build_object('$ts', jsonb_build_array(1700000000 + m, 0))) "
            "FROM generate_series(0, $1::int - 1) AS u, generate_series(1, 16) AS m",
            {count});
    execute(login, "ANALYZE quorvel.documents");

    auto reads = std::make_shared<BackendReads>();
    const DocumentStore::BackendFactory inner =
        DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; });
    std::vector<std::unique_ptr<DocumentStore>> apps;
    std::vector<ListenerRegistration> registrations;
    std::vector<Clock::time_point> deliveries;
    for (int app = 0; app < clients; ++app) {
        apps.push_back(std::make_unique<DocumentStore>(
            folder().filePath(QStringLiteral("team-%1.sqlite").arg(app)),
            [inner, reads] { return std::make_unique<CountingBackend>(inner(), reads); }));
        DocumentStore &store = *apps.back();
        const QString user = QStringLiteral("user%1").arg(app);
        const QString room = QStringLiteral("room%1_0").arg(app);
        const auto delivered = [&deliveries](const auto &) { deliveries.push_back(Clock::now()); };
        registrations.push_back(
            store.addSnapshotListener(Query(QStringLiteral("chatrooms"))
                                          .whereArrayContains(QStringLiteral("participantIds"), user)
                                          .whereGreaterThan(QStringLiteral("recordingId"), QString())
                                          .orderBy(QStringLiteral("createdAt"), Query::Direction::Descending),
                                      delivered));
        registrations.push_back(store.addSnapshotListener(QStringLiteral("chatrooms/") + room, delivered));
        registrations.push_back(store.addSnapshotListener(
            Query(QStringLiteral("messages/%1/%2").arg(user, room)).orderBy(QStringLiteral("timestamp")), delivered));
    }
    const auto processUntil = [](const std::function<bool()> &done, std::chrono::milliseconds limit) {
        const Clock::time_point end = Clock::now() + limit;
        while (!done() && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    processUntil([&] { return deliveries.size() >= size_t(3 * clients); }, std::chrono::seconds(60));
    // The start's catch-up reads are over.
    processUntil([] { return false; }, std::chrono::seconds(1));
    DocumentStore writer(folder().filePath(QStringLiteral("team-writer.sqlite")), inner);

    for (auto _ : state) {
        // What the listening connections cost the server with nothing changing.
        const double idleCpuBefore = serverCpuMilliseconds(login);
        processUntil([] { return false; }, std::chrono::seconds(5));
        state.counters["server_idle_cpu_ms_per_second"] = (serverCpuMilliseconds(login) - idleCpuBefore) / 5;

        const int readsBefore = reads->total();
        const double cpuBefore = serverCpuMilliseconds(login);
        std::vector<double> latencies;
        for (int change = 0; change < changes; ++change) {
            const Clock::time_point second = Clock::now();
            // The room of user j, shared with user j + 1: their libraries and j's open recording.
            const int owner = (change * 7) % clients;
            const size_t before = deliveries.size();
            Map renamed{{QStringLiteral("chatTitle"), QStringLiteral("Renamed %1").arg(change)}};
            runTask(writer.setDocument(QStringLiteral("chatrooms/room%1_0").arg(owner), std::move(renamed),
                                       SetMode::Merge));
            const Clock::time_point committed = Clock::now();
            processUntil([&] { return deliveries.size() >= before + 3; }, std::chrono::seconds(5));
            for (size_t i = before; i < deliveries.size(); ++i)
                latencies.push_back(std::chrono::duration<double, std::milli>(deliveries[i] - committed).count());
            processUntil([] { return false; },
                         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(1)
                                                                               - (Clock::now() - second)));
        }
        state.counters["rereads_per_change"] = double(reads->total() - readsBefore) / changes;
        state.counters["server_cpu_ms_per_change"] = (serverCpuMilliseconds(login) - cpuBefore) / changes;
        state.counters["p95_delivery_ms"] = percentile(latencies, 0.95);
        state.counters["deliveries_per_change"] = double(latencies.size()) / changes;

        const int unheardBefore = reads->total();
        for (int commit = 0; commit < changes; ++commit) {
            Map note{{QStringLiteral("n"), commit}};
            runTask(writer.setDocument(QStringLiteral("unheard/note%1").arg(commit), std::move(note)));
        }
        processUntil([] { return false; }, std::chrono::milliseconds(500));
        state.counters["rereads_per_unheard_commit"] = double(reads->total() - unheardBefore) / changes;
    }
    for (ListenerRegistration &registration : registrations)
        registration.remove();
}
BENCHMARK(BM_TeamChanges)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// An open recording's messages read again (a query without an equality
// filter) with 1,000 and 300,000 documents in the table, many times on one
// connection, so that the session's cached plans are what runs. Server only.
void BM_ChatReread(benchmark::State &state)
{
    const QByteArray server = qgetenv("QUORVEL_BENCH_POSTGRES");
    if (server.isEmpty()) {
        state.SkipWithError("needs QUORVEL_BENCH_POSTGRES");
        return;
    }
    const auto documents = int(state.range(0));
    const QByteArray login = serverDatabase(server, "store_bench_chat_" + QByteArray::number(documents));
    execute(login,
            "INSERT INTO quorvel.documents SELECT 'chatrooms', 'room' || i, jsonb_build_object("
            "'participantIds', jsonb_build_array('user' || i % 997), 'chatTitle', 'Meeting ' || i) "
            "FROM generate_series(1, $1::int - 16) AS i",
            {QByteArray::number(documents)});
    execute(login,
            "INSERT INTO quorvel.documents SELECT 'messages/user0/room0', 'm' || m, jsonb_build_object("
            "'messageText', 'Message ' || m, 'timestamp', jsonb_build_object('$ts', jsonb_build_array(m, 0))) "
            "FROM generate_series(1, 16) AS m");
    execute(login, "ANALYZE quorvel.documents");
    DocumentStore store(folder().filePath(QStringLiteral("chat-%1.sqlite").arg(documents)),
                        DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; }));
    const Query messages = Query(QStringLiteral("messages/user0/room0")).orderBy(QStringLiteral("timestamp"));
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(store.getDocuments(messages)));
}
BENCHMARK(BM_ChatReread)->Arg(1'000)->Arg(300'000)->Unit(benchmark::kMicrosecond);

} // namespace
