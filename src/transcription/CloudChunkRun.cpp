/*
 * Uploads each exported chunk, directly when it is within the size limit and otherwise as a
 * compressed copy. Both routes send through uploadWithRetries(), where attempt() turns an error or
 * a cancellation into a Step instead of an exception. Each route then removes its files, tests for
 * cancellation and only after that calls finish(), so a chunk cut short by a cancellation leaves
 * neither text nor marker.
 */
#include "CloudChunkRun.h"

#include "AudioCompression.h"
#include "RequestTooLarge.h"
#include "RunCancellation.h"
#include "UploadRetry.h"

#include "platform/system/Clock.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/PrivateTemporaryFolder.h"

#include <QFile>
#include <QFileInfo>

namespace quorvel {

namespace {

// A file that does not exist counts as 0 MiB and so takes the direct route. A file of 26214400
// bytes gives exactly 25.0, which is not above the limit.
double sizeInMiB(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? double(info.size()) / (1024.0 * 1024.0) : 0.0;
}

// A failed upload as the log shows it: its domain and code, never the
// service's words its description may carry.
QString uploadFailure(const AppError &error)
{
    return QStringLiteral("%1 (code %2)").arg(error.domain()).arg(error.code());
}

} // namespace

// The limit on chunks under way is the plan's own count, so no chunk waits for another; max keeps
// it at 1 for an empty plan.
CloudChunkRun::CloudChunkRun(QString audioPath, ChunkPlan plan, QString folder,
                             std::shared_ptr<AudioRangeExporter> exporter,
                             std::shared_ptr<RunCancellation> cancellation, Upload upload, Events events)
    : ChunkRun(std::move(audioPath), plan, std::move(folder), std::move(exporter), std::move(cancellation),
               std::move(events), std::max(plan.count(), 1), QStringLiteral("[Export error]"))
    , m_upload(std::move(upload))
{
}

QCoro::Task<> CloudChunkRun::transcribeExported(int index, QString file)
{
    // Keeps the run alive while this coroutine is suspended.
    const std::shared_ptr<ChunkRun> self = shared_from_this();
    if (sizeInMiB(file) > uploadLimitMiB) {
        auto compressing = uploadCompressedChunk(index, file);
        co_await std::move(compressing);
        co_return;
    }
    auto uploading = uploadWithRetries(index, file);
    const Step<QString> upload = co_await std::move(uploading);
    // Each retry sends this same file, so it can go only once the last try is over. Removing it
    // ahead of the cancellation test covers that path too.
    QFile::remove(file);
    if (cancellation().isCancelled())
        co_return;
    if (upload.failure) {
        ConsoleLog::write(
            QStringLiteral("Error transcribing chunk %1: %2").arg(numberOf(index)).arg(uploadFailure(*upload.failure)));
        noteFailure(*upload.failure);
        finish(index, QStringLiteral("[OpenAI transcription error]"), true);
        co_return;
    }
    // A step with neither value nor failure means cancellation, which has returned above, so a
    // value is expected here.
    finish(index, upload.value.value_or(QString()), false);
}

QCoro::Task<> CloudChunkRun::uploadCompressedChunk(int index, QString file)
{
    const std::shared_ptr<ChunkRun> self = shared_from_this();
    auto compressing = attempt(AudioCompression::compress(file, cancellation().stopToken()));
    const Step<QString> compressed = co_await std::move(compressing);
    // The copy's path is empty in three cases: compression threw, it was cancelled, or it ended
    // without giving a path. The tests below tell them apart.
    const QString copy = compressed.value.value_or(QString());
    if (compressed.failure || copy.isEmpty() || cancellation().isCancelled()) {
        QFile::remove(file);
        if (cancellation().isCancelled())
            co_return;
        if (compressed.failure)
            ConsoleLog::write(QStringLiteral("Error processing chunk %1: %2")
                                  .arg(numberOf(index))
                                  .arg(compressed.failure->description()));
        // A thrown error leaves "[Processing error]"; an empty path without an error leaves
        // "[Compression failed]".
        finish(index,
               compressed.failure ? QStringLiteral("[Processing error]") : QStringLiteral("[Compression failed]"),
               true);
        co_return;
    }
    // This only warns: the copy is sent all the same, and if it is refused as too large,
    // noteFailure() keeps that refusal.
    if (const double size = sizeInMiB(copy); size > uploadLimitMiB)
        ConsoleLog::write(QStringLiteral("Warning: Even after compression, chunk %1 is still too large: %2MB")
                              .arg(numberOf(index))
                              .arg(size));
    auto uploading = uploadWithRetries(index, copy);
    const Step<QString> upload = co_await std::move(uploading);
    // Two files end here, the compressed copy and the exported chunk it was made from. Both stay
    // until the retries are over.
    PrivateTemporaryFolder::remove(copy);
    QFile::remove(file);
    if (cancellation().isCancelled())
        co_return;
    if (upload.failure) {
        ConsoleLog::write(QStringLiteral("Error transcribing compressed chunk %1: %2")
                              .arg(numberOf(index))
                              .arg(uploadFailure(*upload.failure)));
        noteFailure(*upload.failure);
        finish(index, QStringLiteral("[Transcription error]"), true);
        co_return;
    }
    finish(index, upload.value.value_or(QString()), false);
}

// Returns the outcome of the last try, and does not throw the AppError of a failed upload. `retry`
// counts the tries already repeated: the first failure asks for delayBefore(0), the second for
// delayBefore(1).
QCoro::Task<ChunkRun::Step<QString>> CloudChunkRun::uploadWithRetries(int index, QString file)
{
    const std::shared_ptr<ChunkRun> self = shared_from_this();
    for (int retry = 0;; ++retry) {
        // The upload is called anew on every pass, because a finished task cannot be run again.
        auto uploading = attempt(m_upload(file));
        Step<QString> upload = co_await std::move(uploading);
        // No failure means either a text or a cancellation, so callers must test for cancellation
        // before they use the value.
        if (!upload.failure || cancellation().isCancelled())
            co_return upload;
        // No delay means that this error is not to be tried again, and the failure goes back to
        // the caller.
        const std::optional<Clock::Duration> delay = UploadRetry::delayBefore(retry, *upload.failure);
        if (!delay)
            co_return upload;
        ConsoleLog::write(QStringLiteral("Chunk %1 is sent again in %2 s after: %3")
                              .arg(numberOf(index))
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(*delay).count())
                              .arg(uploadFailure(*upload.failure)));
        // The pause ends early on cancellation. The step returned then still holds the last
        // failure, which callers do not report because they test for cancellation first.
        auto waiting = cancellation().unlessCancelled(Environment::current().clock().sleep(*delay));
        if (!co_await std::move(waiting))
            co_return upload;
    }
}

// Called for failed uploads on both routes, not for compression errors. Once a refusal is kept,
// later ones do not replace it.
void CloudChunkRun::noteFailure(const AppError &error)
{
    if (!m_tooLargeRefusal && isRequestTooLarge(error))
        m_tooLargeRefusal = error;
}

} // namespace quorvel
