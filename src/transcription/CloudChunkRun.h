#pragma once

#include "ChunkRun.h"

#include "platform/system/AppError.h"

#include <optional>

namespace quorvel {

// The cloud transcription of a recording in chunks: every chunk is exported
// and uploaded at the same time (the work is the provider's); a chunk file
// above 25 MiB is re-encoded once before it is sent. An upload that failed
// for a reason a later try may not repeat is sent again (UploadRetry), so a
// chunk and copy file stays until its last try has ended, then goes. A failure leaves "[Export
// error]", "[Processing error]", "[Transcription error]" or "[OpenAI
// transcription error]" in its place: fixed texts, since a failed upload's
// description may quote the service, whose words never go into a transcript
// (nor into the log, which gets the error's domain and code). A cancelled
// run stops waiting for its uploads at once; they end by themselves, unread.
class CloudChunkRun : public ChunkRun
{
public:
    static constexpr double uploadLimitMiB = 25.0;

    // Transcribes one file (the provider client); throws AppError.
    using Upload = std::function<QCoro::Task<QString>(QString path)>;

    CloudChunkRun(QString audioPath, ChunkPlan plan, QString folder, std::shared_ptr<AudioRangeExporter> exporter,
                  std::shared_ptr<RunCancellation> cancellation, Upload upload, Events events);

    // The first refusal of a chunk as too large, if any: the reason a run
    // without usable text gives.
    const std::optional<AppError> &tooLargeRefusal() const { return m_tooLargeRefusal; }

private:
    QCoro::Task<> transcribeExported(int index, QString file) override;
    QCoro::Task<> uploadCompressedChunk(int index, QString file);
    // The upload of `file`, tried again while UploadRetry allows.
    QCoro::Task<Step<QString>> uploadWithRetries(int index, QString file);
    void noteFailure(const AppError &error);

    Upload m_upload;
    std::optional<AppError> m_tooLargeRefusal;
};

} // namespace quorvel
