// Speed of the first sync of a recordings folder with a sync folder that
// another computer filled: N recordings a side, all of one size, none
// shared, so every file is compared by its bytes with all of the other
// side's and then copied across. Goal: 2,000 a side in under 10 s on one
// core.
//
//   taskset -c 0 build/bench/mirror_bench
// The folders are made under QUORVEL_BENCH_DIR when set (to measure a
// particular disk), else in the temporary folder.

#include "RunBenchmarks.h"

#include "services/MirrorFileWork.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace quorvel;

namespace {

constexpr qsizetype fileSize = 32 * 1024;

// `count` files of `fileSize` bytes named "<prefix><n>.m4a", each with
// bytes of its own, last written an hour ago (complete).
void fill(const QString &folder, const QString &prefix, int count)
{
    QDir().mkpath(folder);
    const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int index = 0; index < count; ++index) {
        QFile file(folder + QStringLiteral("/%1%2.m4a").arg(prefix).arg(index));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        QByteArray bytes = prefix.toLatin1() + QByteArray::number(index) + '\n';
        bytes.resize(fileSize, char(index % 251));
        file.write(bytes);
        file.setFileTime(anHourAgo, QFileDevice::FileModificationTime);
    }
}

void BM_FirstSyncOfEqualSizedFiles(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString base = qEnvironmentVariable("QUORVEL_BENCH_DIR", QDir::tempPath());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root(base + QStringLiteral("/mirror-bench-XXXXXX"));
        const MirrorFileWork::Folders folders{root.filePath(QStringLiteral("local")),
                                              root.filePath(QStringLiteral("sync"))};
        fill(folders.local + QStringLiteral("/Recordings"), QStringLiteral("here-"), count);
        fill(folders.sync + QStringLiteral("/Documents/Recordings"), QStringLiteral("there-"), count);
        QDir().mkpath(folders.sync + QStringLiteral("/Documents/Deleted Recordings"));
        ::sync(); // both sides are on the disk already, as they are in use
        state.ResumeTiming();

        const MirrorFileWork::SyncReport report =
            MirrorFileWork::syncFolders(folders, {}, {}, QDateTime::currentDateTimeUtc());

        if (report.downloaded.size() != count || report.uploaded.size() != count || !report.failures.isEmpty()) {
            qWarning("%lld down, %lld up, failures: %s", qint64(report.downloaded.size()),
                     qint64(report.uploaded.size()), qPrintable(report.failures.value(0)));
            state.SkipWithError("the sync did not copy every file across");
            break;
        }
    }
    state.counters["files"] = 2.0 * count;
}
BENCHMARK(BM_FirstSyncOfEqualSizedFiles)
    ->Arg(150)
    ->Arg(2000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
