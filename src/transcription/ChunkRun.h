#pragma once

#include "ChunkPlan.h"
#include "ChunkResults.h"
#include "RunCancellation.h"

#include "platform/system/AppError.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class AudioRangeExporter;

// What every chunked run does: for each 600-second chunk, announce it,
// export it into the run's chunk folder as chunk_<UUID>.m4a (a failed export
// leaves the run's export marker in its place) and hand the file to the
// transcription of the run's kind, which finishes the chunk. At most
// `parallel` chunks are under way at once. A cancelled run starts no further
// chunk and stops waiting for the ones under way. Events arrive on the main
// thread.
class ChunkRun : public std::enable_shared_from_this<ChunkRun>
{
public:
    struct Events
    {
        std::function<void(int index, int count)> chunkStarted;
        std::function<void(const ChunkResults &)> chunkFinished;
    };

    virtual ~ChunkRun() = default;

    // Only these chunks of the plan are done (the missing ones of an
    // earlier run); the others stay unfinished in the results. Before run().
    void limitTo(QList<int> chunks);
    QCoro::Task<ChunkResults> run();

protected:
    ChunkRun(QString audioPath, ChunkPlan plan, QString folder, std::shared_ptr<AudioRangeExporter> exporter,
             std::shared_ptr<RunCancellation> cancellation, Events events, int parallel, QString exportMarker);

    // Transcribes the exported chunk file, removes it and finishes the chunk
    // (unless the run was cancelled meanwhile).
    virtual QCoro::Task<> transcribeExported(int index, QString file) = 0;
    void finish(int index, const QString &text, bool failed);
    RunCancellation &cancellation() const { return *m_cancellation; }
    // A chunk as the console names it: counted from 1, as a user counts and
    // as the progress line counts, whatever line reports it.
    static int numberOf(int index) { return index + 1; }

    // How one step of a chunk (loading, transcribing, compressing,
    // uploading) ended: its value, none when the run was cancelled first
    // (the step is then left to end by itself), or its failure.
    template<typename T>
    struct Step
    {
        std::optional<T> value;
        std::optional<AppError> failure;
    };
    template<typename T>
    QCoro::Task<Step<T>> attempt(QCoro::Task<T> work);

private:
    QCoro::Task<> transcribeChunk(int index);

    QString m_audioPath;
    ChunkPlan m_plan;
    QList<int> m_chunks;
    QString m_folder;
    std::shared_ptr<AudioRangeExporter> m_exporter;
    std::shared_ptr<RunCancellation> m_cancellation;
    Events m_events;
    int m_parallel;
    QString m_exportMarker;
    ChunkResults m_results;
};

template<typename T>
QCoro::Task<ChunkRun::Step<T>> ChunkRun::attempt(QCoro::Task<T> work)
{
    Step<T> step;
    try {
        auto waiting = cancellation().unlessCancelled(std::move(work));
        step.value = co_await std::move(waiting);
    } catch (const AppError &error) {
        step.failure = error;
    }
    co_return step;
}

} // namespace quorvel
