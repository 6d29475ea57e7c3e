/*
 * Makes the smaller upload copy of an audio file on a worker thread. compress gathers the inputs
 * into a self-contained job; the job creates the target file, runs the export session and returns
 * the target's path, and its handled failures all end in failCompression.
 */
#include "AudioCompression.h"

#include "platform/audio/AudioExportSession.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/OffThread.h"
#include "platform/system/PrivateTemporaryFolder.h"

#include <QUuid>

#include <functional>

namespace quorvel {

namespace {

// Logs the detailed reason but throws one fixed message, so callers see the same error whatever
// went wrong.
[[noreturn]] void failCompression(const QString &reason)
{
    ConsoleLog::write(QStringLiteral("Audio compression failed: ") + reason);
    throw AppError(QStringLiteral("AudioCompression"), -1, QStringLiteral("Failed to compress audio"));
}

std::function<QString()> compressJob(QString source, QString folder, std::stop_token stop)
{
    return [source = std::move(source), folder = std::move(folder), stop = std::move(stop)] {
        QString target;
        try {
            target = PrivateTemporaryFolder::makeFile(
                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a"), folder);
        } catch (const AppError &error) {
            failCompression(error.description());
        }
        std::unique_ptr<AudioExportSession> session =
            AudioExportSession::create(source, target, AudioCompression::sampleRate);
        // A cancelled run counts as a failure too. The partial file is removed before the throw,
        // because the caller never learns its path.
        if (session->run(stop) != AudioExportSession::Status::Completed) {
            PrivateTemporaryFolder::remove(target);
            failCompression(session->error());
        }
        return target;
    };
}

} // namespace

QCoro::Task<QString> AudioCompression::compress(QString audioPath, std::stop_token stop)
{
    // The folder's location is looked up here, on the calling thread, before the job is handed
    // over.
    return runOffThread(compressJob(std::move(audioPath), PrivateTemporaryFolder::location(), std::move(stop)));
}

} // namespace quorvel
