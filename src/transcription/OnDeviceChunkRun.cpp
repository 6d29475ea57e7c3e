#include "OnDeviceChunkRun.h"

#include "AudioRangeExporter.h"
#include "ChunkFolder.h"
#include "ChunkQueue.h"
#include "OnDeviceTranscriber.h"
#include "RunCancellation.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <QFile>

namespace quorvel {

namespace {

ChunkQueue::Job jobOf(std::shared_ptr<OnDeviceChunkRun> run, QCoro::Task<> (OnDeviceChunkRun::*chunk)(int))
{
    return [run = std::move(run), chunk](int index) { return ((*run).*chunk)(index); };
}

} // namespace

OnDeviceChunkRun::OnDeviceChunkRun(std::shared_ptr<SpeechEngine> engine, QString audioPath, ChunkPlan plan,
                                   QString folder, std::shared_ptr<AudioRangeExporter> exporter,
                                   std::shared_ptr<RunCancellation> cancellation, ProgressCallback decoding,
                                   Events events)
    : m_engine(std::move(engine))
    , m_audioPath(std::move(audioPath))
    , m_plan(plan)
    , m_folder(std::move(folder))
    , m_exporter(std::move(exporter))
    , m_cancellation(std::move(cancellation))
    , m_decoding(std::move(decoding))
    , m_events(std::move(events))
    , m_results(plan.count())
{
}

QCoro::Task<ChunkResults> OnDeviceChunkRun::run()
{
    const std::shared_ptr<OnDeviceChunkRun> self = shared_from_this();
    auto chunks = ChunkQueue::run(m_plan.count(), parallelChunks, jobOf(self, &OnDeviceChunkRun::transcribeChunk));
    co_await std::move(chunks);
    co_return m_results;
}

QCoro::Task<> OnDeviceChunkRun::transcribeChunk(int index)
{
    const std::shared_ptr<OnDeviceChunkRun> self = shared_from_this();
    if (m_cancellation->isCancelled())
        co_return;
    ConsoleLog::write(QStringLiteral("Processing chunk %1").arg(index + 1));
    m_events.chunkStarted(index, m_plan.count());
    const ChunkPlan::Range range = m_plan.range(index);
    if (range.length <= 0) {
        finish(index, QString(), false);
        co_return;
    }
    const QString file = ChunkFolder::chunkFile(m_folder);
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
        ConsoleLog::write(QStringLiteral("Error exporting chunk %1: %2").arg(index).arg(exportFailure->description()));
        finish(index, QStringLiteral("[Chunk export error]"), true);
        co_return;
    }
    auto transcribing = transcribeChunkFile(index, file);
    co_await std::move(transcribing);
}

QCoro::Task<> OnDeviceChunkRun::transcribeChunkFile(int index, QString file)
{
    const std::shared_ptr<OnDeviceChunkRun> self = shared_from_this();
    m_events.chunkLoading();
    std::vector<float> samples;
    std::optional<AppError> failure;
    try {
        auto loading = m_cancellation->unlessCancelled(OnDeviceTranscriber::loadSamples(file, m_cancellation->flag()));
        samples = (co_await std::move(loading)).value_or(std::vector<float>());
    } catch (const AppError &error) {
        failure = error;
    }
    // The samples are in memory: the file has done its job.
    QFile::remove(file);
    if (m_cancellation->isCancelled())
        co_return;
    if (failure) {
        ConsoleLog::write(QStringLiteral("Failed to load audio: ") + failure->description());
        finish(index, QStringLiteral("[Audio loading error]"), true);
        co_return;
    }
    QString text;
    try {
        // A cancelled run stops waiting at once; the engine stops at its next check of the flag.
        auto transcribing = m_cancellation->unlessCancelled(
            OnDeviceTranscriber::transcribe(m_engine, std::move(samples), m_decoding, m_cancellation->flag()));
        text = (co_await std::move(transcribing)).value_or(QString());
    } catch (const AppError &error) {
        failure = error;
    }
    if (m_cancellation->isCancelled())
        co_return;
    if (failure) {
        ConsoleLog::write(QStringLiteral("Transcription error: ") + failure->description());
        finish(index, QStringLiteral("[Transcription processing error]"), true);
        co_return;
    }
    finish(index, text, false);
}

void OnDeviceChunkRun::finish(int index, const QString &text, bool failed)
{
    if (failed)
        m_results.setFailure(index, text);
    else
        m_results.setText(index, text);
    m_events.chunkFinished(m_results);
}

} // namespace quorvel
