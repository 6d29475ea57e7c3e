// Speed of the library list with 10,000 recordings: merging 10,000 local
// files with 10,000 cloud rooms, the list model taking a change of one
// recording (it must be one row change, not a reset), and a search over the
// whole library as the user types.
//
//   build/bench/library_bench [--benchmark_filter=...]

#include "app/library/LibraryFilter.h"
#include "app/library/RecordingListModel.h"
#include "services/LibraryMerge.h"

#include <benchmark/benchmark.h>

#include <QSet>

using namespace quorvel;

namespace {

constexpr int libraryRecordings = 10'000;
constexpr qint64 firstSecond = 1'700'000'000;

QString idOf(int index)
{
    return QString::number(firstSecond + index);
}

QList<Recording> localRecordings()
{
    QList<Recording> recordings;
    for (int index = 0; index < libraryRecordings; ++index) {
        Recording recording;
        recording.id = idOf(index);
        recording.fileName = recording.id + QStringLiteral(".m4a");
        recording.createdAt = QDateTime::fromSecsSinceEpoch(firstSecond + index);
        recording.duration = 60 + index % 3600;
        recording.chatTitle = QStringLiteral("Weekly sync %1").arg(index);
        recordings.append(recording);
    }
    return recordings;
}

// Half the rooms carry a local recording, half are cloud-only.
QList<RemoteRecording> cloudRooms()
{
    QList<RemoteRecording> rooms;
    for (int index = 0; index < libraryRecordings; ++index) {
        RemoteRecording room;
        room.id = idOf(index * 2);
        room.chatId = QStringLiteral("room-") + room.id;
        room.fileName = room.id + QStringLiteral(".m4a");
        room.chatTitle = QStringLiteral("Customer call %1").arg(index);
        room.summary = QStringLiteral("The team agreed on the next steps for the quarter.");
        room.timestamp = store::Timestamp(firstSecond + index * 2, 0);
        rooms.append(room);
    }
    return rooms;
}

QSet<QString> fileNames(const QList<Recording> &recordings)
{
    QSet<QString> names;
    for (const Recording &recording : recordings)
        names.insert(recording.fileName);
    return names;
}

QList<RecordingSource> asItems(const QList<Recording> &recordings)
{
    QList<RecordingSource> items;
    for (const Recording &recording : recordings)
        items.append(RecordingSource::local(recording));
    return items;
}

void BM_MergeTenThousandLocalWithTenThousandCloud(benchmark::State &state)
{
    const QList<Recording> local = localRecordings();
    const QList<RemoteRecording> remote = cloudRooms();
    const QSet<QString> present = fileNames(local);
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryMerge::merge(local, remote, present));
}
BENCHMARK(BM_MergeTenThousandLocalWithTenThousandCloud)->Unit(benchmark::kMillisecond);

// One recording's title changes among 10,000 shown rows; the counters say
// how the model told its views.
void BM_ListModelAppliesOneChangeAmongTenThousand(benchmark::State &state)
{
    QList<Recording> recordings = localRecordings();
    RecordingListModel model;
    model.setItems(asItems(recordings), {});
    int resets = 0;
    int changedRows = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) { changedRows += to.row() - from.row() + 1; });
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recordings[libraryRecordings / 2].chatTitle = QStringLiteral("Renamed %1").arg(++round);
        const QList<RecordingSource> items = asItems(recordings);
        state.ResumeTiming();
        model.setItems(items, {});
    }
    state.counters["resets"] = resets;
    state.counters["changedRowsPerChange"] = double(changedRows) / double(round);
}
BENCHMARK(BM_ListModelAppliesOneChangeAmongTenThousand)->Unit(benchmark::kMillisecond);

// The first fill of the list with the whole library, as at sign-in.
void BM_ListModelFirstFillWithTenThousand(benchmark::State &state)
{
    const QList<RecordingSource> items = asItems(localRecordings());
    for (auto _ : state) {
        RecordingListModel model;
        model.setItems(items, {});
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ListModelFirstFillWithTenThousand)->Unit(benchmark::kMillisecond);

void BM_SearchTenThousand(benchmark::State &state)
{
    const QList<RecordingSource> items = asItems(localRecordings());
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryFilter::apply(items, std::nullopt, QStringLiteral(" sync 99"), {}, {}));
}
BENCHMARK(BM_SearchTenThousand)->Unit(benchmark::kMillisecond);

} // namespace
