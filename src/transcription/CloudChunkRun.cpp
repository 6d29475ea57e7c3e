#include "CloudChunkRun.h"

#include "AudioCompression.h"
#include "AudioRangeExporter.h"
#include "ChunkFolder.h"
#include "ChunkQueue.h"
#include "RequestTooLarge.h"
#include "RunCancellation.h"

#include "platform/system/ConsoleLog.h"

#include <QFile>
#include <QFileInfo>

namespace quorvel {

namespace {

ChunkQueue::Job jobOf(std::shared_ptr<CloudChunkRun> run, QCoro::Task<> (CloudChunkRun::*chunk)(int))
{
    return [run = std::move(run), chunk](int index) { return ((*run).*chunk)(index); };
}

double sizeInMiB(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? double(info.size()) / (1024.0 * 1024.0) : 0.0;
}

} // namespace

CloudChunkRun::CloudChunkRun(QString audioPath, ChunkPlan plan, QString folder,
                             std::shared_ptr<AudioRangeExporter> exporter,
                             std::shared_ptr<RunCancellation> cancellation, Upload upload, Events events)
    : m_audioPath(std::move(audioPath))
    , m_plan(plan)
    , m_folder(std::move(folder))
    , m_exporter(std::move(exporter))
    , m_cancellation(std::move(cancellation))
    , m_upload(std::move(upload))
    , m_events(std::move(events))
    , m_results(plan.count())
{
}

QCoro::Task<ChunkResults> CloudChunkRun::run()
{
    const std::shared_ptr<CloudChunkRun> self = shared_from_this();
    // Every chunk at once: the work is the providers', not this machine's.
    auto chunks = ChunkQueue::run(m_plan.count(), m_plan.count(), jobOf(self, &CloudChunkRun::transcribeChunk));
    co_await std::move(chunks);
    co_return m_results;
}

QCoro::Task<> CloudChunkRun::transcribeChunk(int index)
{
    const std::shared_ptr<CloudChunkRun> self = shared_from_this();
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
        finish(index, QStringLiteral("[Export error]"), true);
        co_return;
    }
    if (sizeInMiB(file) > uploadLimitMiB) {
        auto compressing = uploadCompressedChunk(index, file);
        co_await std::move(compressing);
        co_return;
    }
    auto uploading = uploadChunk(index, file);
    co_await std::move(uploading);
}

QCoro::Task<> CloudChunkRun::uploadChunk(int index, QString file)
{
    const std::shared_ptr<CloudChunkRun> self = shared_from_this();
    std::optional<QString> text;
    std::optional<AppError> failure;
    try {
        auto uploading = uploadFile(file);
        text = co_await std::move(uploading);
    } catch (const AppError &error) {
        failure = error;
    }
    QFile::remove(file);
    if (m_cancellation->isCancelled())
        co_return;
    if (failure) {
        ConsoleLog::write(QStringLiteral("Error transcribing chunk %1: %2").arg(index).arg(failure->description()));
        noteFailure(*failure);
        finish(index, QStringLiteral("[OpenAI transcription error: ") + failure->description() + QLatin1Char(']'),
               true);
        co_return;
    }
    finish(index, text.value_or(QString()), false);
}

QCoro::Task<> CloudChunkRun::uploadCompressedChunk(int index, QString file)
{
    const std::shared_ptr<CloudChunkRun> self = shared_from_this();
    QString copy;
    std::optional<AppError> failure;
    try {
        auto compressing = AudioCompression::compress(file, m_cancellation->stopToken());
        copy = co_await std::move(compressing);
    } catch (const AppError &error) {
        failure = error;
    }
    if (failure || copy.isEmpty() || m_cancellation->isCancelled()) {
        QFile::remove(file);
        if (m_cancellation->isCancelled())
            co_return;
        if (failure)
            ConsoleLog::write(QStringLiteral("Error processing chunk %1: %2").arg(index).arg(failure->description()));
        finish(index, failure ? QStringLiteral("[Processing error]") : QStringLiteral("[Compression failed]"), true);
        co_return;
    }
    if (const double size = sizeInMiB(copy); size > uploadLimitMiB)
        ConsoleLog::write(QStringLiteral("Warning: Even after compression, chunk %1 is still too large: %2MB")
                              .arg(index)
                              .arg(size));
    std::optional<QString> text;
    try {
        auto uploading = uploadFile(copy);
        text = co_await std::move(uploading);
    } catch (const AppError &error) {
        failure = error;
    }
    QFile::remove(copy);
    QFile::remove(file);
    if (m_cancellation->isCancelled())
        co_return;
    if (failure) {
        ConsoleLog::write(
            QStringLiteral("Error transcribing compressed chunk %1: %2").arg(index).arg(failure->description()));
        noteFailure(*failure);
        finish(index, QStringLiteral("[Transcription error]"), true);
        co_return;
    }
    finish(index, text.value_or(QString()), false);
}

QCoro::Task<std::optional<QString>> CloudChunkRun::uploadFile(QString path)
{
    auto uploading = m_cancellation->unlessCancelled(m_upload(std::move(path)));
    co_return co_await std::move(uploading);
}

void CloudChunkRun::noteFailure(const AppError &error)
{
    if (!m_tooLargeRefusal && isRequestTooLarge(error))
        m_tooLargeRefusal = error;
}

void CloudChunkRun::finish(int index, const QString &text, bool failed)
{
    if (failed)
        m_results.setFailure(index, text);
    else
        m_results.setText(index, text);
    m_events.chunkFinished(m_results);
}

} // namespace quorvel
