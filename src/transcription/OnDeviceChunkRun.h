#pragma once

#include "ChunkPlan.h"
#include "ChunkResults.h"

#include "platform/speech/TranscriptionProgress.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace quorvel {

class AudioRangeExporter;
class RunCancellation;
class SpeechEngine;

// The on-device transcription of a long recording in 600-second chunks:
// each chunk is exported to its own file in the run's chunk folder, loaded,
// transcribed on the one engine and its file removed; a chunk that fails
// leaves a marker in its place ("[Chunk export error]", "[Audio loading
// error]", "[Transcription processing error]"). At most `parallelChunks`
// chunks are under way at once, so one can be prepared while another is
// decoded without every chunk holding its audio and the engine's threads at
// the same time. A cancelled run starts no further chunk and its engine
// calls end early. Events arrive on the main thread.
class OnDeviceChunkRun : public std::enable_shared_from_this<OnDeviceChunkRun>
{
public:
    static constexpr int parallelChunks = 1;

    struct Events
    {
        std::function<void(int index, int count)> chunkStarted;
        std::function<void()> chunkLoading;     // a chunk's audio starts loading
        std::function<void(const ChunkResults &)> chunkFinished;
    };

    OnDeviceChunkRun(std::shared_ptr<SpeechEngine> engine, QString audioPath, ChunkPlan plan, QString folder,
                     std::shared_ptr<AudioRangeExporter> exporter, std::shared_ptr<RunCancellation> cancellation,
                     ProgressCallback decoding, Events events);

    QCoro::Task<ChunkResults> run();

private:
    QCoro::Task<> transcribeChunk(int index);
    // The text of one exported chunk file, or the marker of what failed.
    QCoro::Task<> transcribeChunkFile(int index, QString file);
    void finish(int index, const QString &text, bool failed);

    std::shared_ptr<SpeechEngine> m_engine;
    QString m_audioPath;
    ChunkPlan m_plan;
    QString m_folder;
    std::shared_ptr<AudioRangeExporter> m_exporter;
    std::shared_ptr<RunCancellation> m_cancellation;
    ProgressCallback m_decoding;
    Events m_events;
    ChunkResults m_results;
};

} // namespace quorvel
