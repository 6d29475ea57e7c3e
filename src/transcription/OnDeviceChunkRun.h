#pragma once

#include "ChunkRun.h"

#include "platform/speech/TranscriptionProgress.h"

namespace quorvel {

class SpeechEngine;

// The on-device transcription of a long recording in chunks: each exported
// chunk is loaded, transcribed on the one engine and its file removed; a
// failure leaves "[Chunk export error]", "[Audio loading error]" or
// "[Transcription processing error]" in its place. Chunks go one after the
// other: the engine already uses every core for one, and two at once
// doubled the peak memory of a two-hour recording (681 MB against 325 MB)
// while saving only the few seconds of an export.
class OnDeviceChunkRun : public ChunkRun
{
public:
    static constexpr int parallelChunks = 1;

    // `chunkLoading` is told (on the main thread) when a chunk's audio starts loading.
    OnDeviceChunkRun(std::shared_ptr<SpeechEngine> engine, QString audioPath, ChunkPlan plan, QString folder,
                     std::shared_ptr<AudioRangeExporter> exporter, std::shared_ptr<RunCancellation> cancellation,
                     ProgressCallback decoding, Events events, std::function<void()> chunkLoading);

private:
    QCoro::Task<> transcribeExported(int index, QString file) override;

    std::shared_ptr<SpeechEngine> m_engine;
    ProgressCallback m_decoding;
    std::function<void()> m_chunkLoading;
};

} // namespace quorvel
