#include "OnDeviceChunkRun.h"

#include "OnDeviceTranscriber.h"

#include "platform/speech/SpeechMemory.h"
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
    auto loading = attempt(OnDeviceTranscriber::loadSamples(file, cancellation().flag()));
    Step<std::vector<float>> loaded = co_await std::move(loading);
    // The samples are in memory: the file has done its job.
    QFile::remove(file);
    if (cancellation().isCancelled())
        co_return;
    if (loaded.failure) {
        ConsoleLog::write(QStringLiteral("Failed to load audio: ") + loaded.failure->description());
        finish(index, QStringLiteral("[Audio loading error]"), true);
        co_return;
    }
    // A cancelled run stops waiting at once; the engine stops at its next check of the flag.
    auto transcribing = attempt(OnDeviceTranscriber::transcribe(
        m_engine, std::move(loaded.value).value_or(std::vector<float>()), m_decoding, cancellation().flag()));
    const Step<QString> transcribed = co_await std::move(transcribing);
    // The chunk's buffers are free: their pages go back before the next
    // chunk, whichever threads' arenas held them.
    SpeechMemory::releaseFreed();
    if (cancellation().isCancelled())
        co_return;
    if (transcribed.failure) {
        ConsoleLog::write(QStringLiteral("Transcription error: ") + transcribed.failure->description());
        finish(index, QStringLiteral("[Transcription processing error]"), true);
        co_return;
    }
    finish(index, transcribed.value.value_or(QString()), false);
}

} // namespace quorvel
