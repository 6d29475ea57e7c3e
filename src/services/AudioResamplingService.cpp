/*
 * Re-encodes one audio file on a worker thread and returns the new path only when the result is
 * smaller. resampleAudio copies what the work needs and hands resample to the pool; resample
 * measures the input, makes the output file, runs an export session into it and acts on the
 * session's status. The failed, cancelled and not-smaller outcomes each remove the output before
 * throwing, since the caller never learns its path.
 */
#include "AudioResamplingService.h"

#include "ResamplingError.h"
#include "models/ByteCountFormat.h"
#include "platform/audio/AudioExportSession.h"
#include "platform/audio/AudioTrackInfo.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"
#include "platform/system/OffThread.h"
#include "platform/system/PrivateTemporaryFolder.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>

namespace quorvel {

namespace {

QString listText(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    // A folder is refused like a missing file, because isFile is false for both.
    if (!info.isFile())
        throw AppError(errorDomain::fileManager, ENOENT,
                       QStringLiteral("The file \"%1\" does not exist.").arg(info.fileName()));
    return info.size();
}

// A new private file for the output, in a folder of its own in `folder`.
QString newOutputFile(const QString &folder)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return PrivateTemporaryFolder::makeFile(QStringLiteral("resampled_") + uuid + QStringLiteral(".m4a"), folder);
}

// The output when it is smaller than the input; otherwise it is removed.
QString keepIfSmaller(const QString &outputPath, qint64 inputSize)
{
    const qint64 newSize = fileSize(outputPath);
    ConsoleLog::write(QStringLiteral("New file size: ") + formatByteCount(newSize));
    // An output of 2 MB from an 8 MB input logs 25.0%. An empty input does not crash here, as the
    // division is in floating point, and the comparison below then rejects the output, since no
    // size is below 0.
    const double ratio = double(newSize) / double(inputSize) * 100;
    ConsoleLog::write(localized(QStringLiteral("Compression ratio: %1%").arg(ratio, 0, 'f', 1)));
    // Strictly smaller: an output of equal size is removed and reported as a failure too.
    if (newSize < inputSize)
        return outputPath;
    ConsoleLog::write(localized(QStringLiteral("Warning: New file is larger than original!")));
    PrivateTemporaryFolder::remove(outputPath);
    throw ResamplingError::exportFailed(localized(QStringLiteral("Resampling did not reduce file size")));
}

QString resample(const QString &inputPath, double targetSampleRate, const QString &temporaryFolder,
                 const std::stop_token &stop)
{
    // Measured first, so that a missing input throws before any output file is made.
    const qint64 inputSize = fileSize(inputPath);
    ConsoleLog::write(QStringLiteral("Original file size: ") + formatByteCount(inputSize));
    // Serves the log only; a track that cannot be read does not stop the export.
    if (const auto track = AudioTrackInfo::read(inputPath))
        ConsoleLog::write(QStringLiteral("Original format: ") + track->description());

    const QString outputPath = newOutputFile(temporaryFolder);
    const auto session = AudioExportSession::create(inputPath, outputPath, targetSampleRate);
    if (!session) {
        PrivateTemporaryFolder::remove(outputPath);
        throw ResamplingError::failedToCreateExportSession();
    }
    ConsoleLog::write(QStringLiteral("Export session created with preset: ") + session->presetName());
    ConsoleLog::write(QStringLiteral("Supported file types: ") + listText(session->supportedFileTypes()));

    ConsoleLog::write(localized(QStringLiteral("Starting export...")));
    switch (session->run(stop)) {
    case AudioExportSession::Status::Completed:
        return keepIfSmaller(outputPath, inputSize);
    case AudioExportSession::Status::Failed: {
        PrivateTemporaryFolder::remove(outputPath);
        const QString reason = session->error().isEmpty() ? QStringLiteral("Unknown error") : session->error();
        ConsoleLog::write(QStringLiteral("Export failed with error: ") + reason);
        throw ResamplingError::exportFailed(reason);
    }
    case AudioExportSession::Status::Cancelled:
        // Cancelling throws the same kind of error as a failed export; only the text tells them
        // apart.
        PrivateTemporaryFolder::remove(outputPath);
        ConsoleLog::write(localized(QStringLiteral("Export was cancelled")));
        throw ResamplingError::exportFailed(localized(QStringLiteral("Export cancelled")));
    }
    // Each case above returns or throws. A status added to the enum needs its own case, as
    // reaching this point is undefined behaviour.
    Q_UNREACHABLE();
}

} // namespace

// A plain function, not a coroutine: the work's lambda must not be made
// inside a coroutine body (GCC 12 can lose its captures).
QCoro::Task<QString> AudioResamplingService::resampleAudio(QString inputPath, double targetSampleRate,
                                                           std::stop_token stop)
{
    // The captures are copies because this function returns before the work is done. The temporary
    // folder is looked up here, on the calling thread, and not in the worker.
    return runOffThread([inputPath, targetSampleRate, stop, temporaryFolder = PrivateTemporaryFolder::location()] {
        return resample(inputPath, targetSampleRate, temporaryFolder, stop);
    });
}

} // namespace quorvel
