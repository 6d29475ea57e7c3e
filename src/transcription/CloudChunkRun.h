#pragma once

#include "ChunkPlan.h"
#include "ChunkResults.h"

#include "platform/system/AppError.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class AudioRangeExporter;
class RunCancellation;

// The cloud transcription of a recording in 600-second chunks: every chunk
// is exported into the run's chunk folder and uploaded at the same time;
// the texts are put in chunk order as they arrive in any order. A chunk
// file above 25 MiB is re-encoded once before it is sent. Chunk and copy
// files are removed as soon as their text is known. A failed chunk leaves a
// marker in its place ("[Export error]", "[Processing error]",
// "[Transcription error]", "[OpenAI transcription error: <reason>]"). A
// cancelled run stops its exports and stops waiting for its uploads at
// once. Events arrive on the main thread.
class CloudChunkRun : public std::enable_shared_from_this<CloudChunkRun>
{
public:
    static constexpr double uploadLimitMiB = 25.0;

    // Transcribes one file (the provider client); throws AppError.
    using Upload = std::function<QCoro::Task<QString>(QString path)>;

    struct Events
    {
        std::function<void(int index, int count)> chunkStarted;
        std::function<void(const ChunkResults &)> chunkFinished;
    };

    CloudChunkRun(QString audioPath, ChunkPlan plan, QString folder, std::shared_ptr<AudioRangeExporter> exporter,
                  std::shared_ptr<RunCancellation> cancellation, Upload upload, Events events);

    QCoro::Task<ChunkResults> run();

    // The first refusal of a chunk as too large, if any: the reason a run
    // without usable text gives.
    const std::optional<AppError> &tooLargeRefusal() const { return m_tooLargeRefusal; }

private:
    QCoro::Task<> transcribeChunk(int index);
    QCoro::Task<> uploadChunk(int index, QString file);
    QCoro::Task<> uploadCompressedChunk(int index, QString file);
    // The upload, or none when the run was cancelled while it waited.
    QCoro::Task<std::optional<QString>> uploadFile(QString path);
    void noteFailure(const AppError &error);
    void finish(int index, const QString &text, bool failed);

    QString m_audioPath;
    ChunkPlan m_plan;
    QString m_folder;
    std::shared_ptr<AudioRangeExporter> m_exporter;
    std::shared_ptr<RunCancellation> m_cancellation;
    Upload m_upload;
    Events m_events;
    ChunkResults m_results;
    std::optional<AppError> m_tooLargeRefusal;
};

} // namespace quorvel
