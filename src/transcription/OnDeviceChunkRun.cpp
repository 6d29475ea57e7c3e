#include "OnDeviceChunkRun.h"

#include "OnDeviceTranscriber.h"
#include "RunCancellation.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <QFile>

namespace quorvel {

OnDeviceChunkRun::OnDeviceChunkRun(std::shared_ptr<SpeechEngine> engine, QString audioPath, ChunkPlan plan,
                                   QString folder, std::shared_ptr<AudioRangeExporter> exporter,
                                   std::shared_ptr<RunCancellation> cancellation, ProgressCallback decoding,
                                   Events events, std::function<void()> chunkLoading)
    : ChunkRun(std::move(audioPath), plan, std::move(folder), std::move(exporter), std::move(cancellation),
               std::move(events), parallelChunks, QStringLiteral("[Chunk export error]"))
    , m_engine(std::move(engine))
    , m_decoding(std::move(decoding))
    , m_chunkLoading(std::move(chunkLoading))
{
}

QCoro::Task<> OnDeviceChunkRun::transcribeExported(int index, QString file)
{
    const std::shared_ptr<ChunkRun> self = shared_from_this();
    m_chunkLoading();
    std::vector<float> samples;
    std::optional<AppError> failure;
    try {
        auto loading = cancellation().unlessCancelled(OnDeviceTranscriber::loadSamples(file, cancellation().flag()));
        samples = (co_await std::move(loading)).value_or(std::vector<float>());
    } catch (const AppError &error) {
        failure = error;
    }
    // The samples are in memory: the file has done its job.
    QFile::remove(file);
    if (cancellation().isCancelled())
        co_return;
    if (failure) {
        ConsoleLog::write(QStringLiteral("Failed to load audio: ") + failure->description());
        finish(index, QStringLiteral("[Audio loading error]"), true);
        co_return;
    }
    QString text;
    try {
        // A cancelled run stops waiting at once; the engine stops at its next check of the flag.
        auto transcribing = cancellation().unlessCancelled(
            OnDeviceTranscriber::transcribe(m_engine, std::move(samples), m_decoding, cancellation().flag()));
        text = (co_await std::move(transcribing)).value_or(QString());
    } catch (const AppError &error) {
        failure = error;
    }
    if (cancellation().isCancelled())
        co_return;
    if (failure) {
        ConsoleLog::write(QStringLiteral("Transcription error: ") + failure->description());
        finish(index, QStringLiteral("[Transcription processing error]"), true);
        co_return;
    }
    finish(index, text, false);
}

} // namespace quorvel
