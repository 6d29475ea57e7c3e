/*
 * Takes each chunk from its announcement through export to the subclass's transcription. run()
 * hands ChunkQueue one job per listed chunk, transcribeChunk() carries it out, and finish()
 * records the outcome in the shared results before reporting it. The coroutines hold a shared
 * pointer to the run so that it survives their suspensions; the run must therefore be owned by a
 * shared_ptr before run() is called.
 */
#include "ChunkRun.h"

#include "AudioRangeExporter.h"
#include "ChunkFolder.h"
#include "ChunkQueue.h"
#include "RunCancellation.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <numeric>

namespace quorvel {

namespace {

// The queue counts jobs from 0, so the job number is looked up in the list: with chunks {2, 5},
// job 1 does chunk 5. The closure shares ownership of the run.
ChunkQueue::Job jobOf(std::shared_ptr<ChunkRun> run, QList<int> chunks, QCoro::Task<> (ChunkRun::*chunk)(int))
{
    return
        [run = std::move(run), chunks = std::move(chunks), chunk](int job) { return ((*run).*chunk)(chunks.at(job)); };
}

QList<int> everyChunk(int count)
{
    QList<int> chunks(count);
    std::iota(chunks.begin(), chunks.end(), 0);
    return chunks;
}

} // namespace

ChunkRun::ChunkRun(QString audioPath, ChunkPlan plan, QString folder, std::shared_ptr<AudioRangeExporter> exporter,
                   std::shared_ptr<RunCancellation> cancellation, Events events, int parallel, QString exportMarker)
    : m_audioPath(std::move(audioPath))
    , m_plan(plan)
    , m_chunks(everyChunk(plan.count()))
    , m_folder(std::move(folder))
    , m_exporter(std::move(exporter))
    , m_cancellation(std::move(cancellation))
    , m_events(std::move(events))
    , m_parallel(parallel)
    , m_exportMarker(std::move(exportMarker))
    , m_results(plan.count())
{
}

void ChunkRun::limitTo(QList<int> chunks)
{
    // An index outside the plan would have no place in the results. The order of the remaining
    // chunks is kept, and it is the order they start in.
    chunks.removeIf([this](int chunk) { return chunk < 0 || chunk >= m_plan.count(); });
    m_chunks = std::move(chunks);
}

// Meant for one call per run, since the results are moved out at the end.
QCoro::Task<ChunkResults> ChunkRun::run()
{
    const std::shared_ptr<ChunkRun> self = shared_from_this();
    // No more workers than chunks: a limit of 8 with 3 chunks gives 3. The inner max keeps the
    // limit at 1 for an empty list, where no job starts.
    auto chunks = ChunkQueue::run(int(m_chunks.size()), std::min(m_parallel, std::max(int(m_chunks.size()), 1)),
                                  jobOf(self, m_chunks, &ChunkRun::transcribeChunk));
    co_await std::move(chunks);
    // The run is over: its results move to the caller.
    co_return std::move(m_results);
}

QCoro::Task<> ChunkRun::transcribeChunk(int index)
{
    const std::shared_ptr<ChunkRun> self = shared_from_this();
    // After a cancellation the queue still calls the remaining jobs, but each returns here without
    // an event and its chunk stays unfinished.
    if (m_cancellation->isCancelled())
        co_return;
    ConsoleLog::write(QStringLiteral("Processing chunk %1").arg(numberOf(index)));
    m_events.chunkStarted(index, m_plan.count());
    const ChunkPlan::Range range = m_plan.range(index);
    // A range with no audio counts as finished with empty text, not as a failure, and nothing is
    // exported.
    if (range.length <= 0) {
        finish(index, QString(), false);
        co_return;
    }
    const QString file = ChunkFolder::chunkFile(m_folder);
    // The error is held until the cancellation test below, so an export that fails in a cancelled
    // run leaves no marker.
    std::optional<AppError> exportFailure;
    try {
        auto exporting = m_cancellation->unlessCancelled(
            m_exporter->exportRange(m_audioPath, file, range.start, range.length, m_cancellation->stopToken()));
        co_await std::move(exporting);
    } catch (const AppError &error) {
        exportFailure = error;
    }
    if (m_cancellation->isCancelled())
        co_return;
    if (exportFailure) {
        // The file, if any, goes with the folder.
        ConsoleLog::write(
            QStringLiteral("Error exporting chunk %1: %2").arg(numberOf(index)).arg(exportFailure->description()));
        finish(index, m_exportMarker, true);
        co_return;
    }
    auto transcribing = transcribeExported(index, file);
    co_await std::move(transcribing);
}

// The result is stored before the event goes out, so its receiver already sees this chunk counted.
void ChunkRun::finish(int index, const QString &text, bool failed)
{
    if (failed)
        m_results.setFailure(index, text);
    else
        m_results.setText(index, text);
    m_events.chunkFinished(m_results);
}

} // namespace quorvel
