/*
 * Runs the export of one time range on a worker thread and turns the session's final status into a
 * plain return or an AppError.
 */
#include "AudioRangeExporter.h"

#include "platform/audio/AudioExportSession.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OffThread.h"

#include <functional>

namespace quorvel {

namespace {

AppError exportError(const QString &reason)
{
    return AppError(errorDomain::audioExportSession, -1, reason);
}

std::function<void()> exportJob(QString source, QString target, double start, double length, std::stop_token stop)
{
    // Captures copies, because the job runs on another thread and may outlast the caller's
    // variables.
    return [=] {
        std::unique_ptr<AudioExportSession> session =
            AudioExportSession::create(source, target, AudioRangeExporter::chunkSampleRate);
        // Set before run, which would otherwise not know which part of the source to export.
        session->setTimeRange(start, length);
        // Only Completed returns normally, so a caller that gets no exception has a finished
        // export; a stop request arrives as an error as well.
        switch (session->run(stop)) {
        case AudioExportSession::Status::Completed:
            return;
        case AudioExportSession::Status::Cancelled:
            throw exportError(QStringLiteral("The export was cancelled"));
        case AudioExportSession::Status::Failed:
            throw exportError(session->error());
        }
    };
}

class FfmpegRangeExporter : public AudioRangeExporter
{
public:
    QCoro::Task<> exportRange(QString source, QString target, double start, double length,
                              std::stop_token stop) override
    {
        return runOffThread(exportJob(std::move(source), std::move(target), start, length, std::move(stop)));
    }
};

} // namespace

std::shared_ptr<AudioRangeExporter> AudioRangeExporter::ffmpeg()
{
    return std::make_shared<FfmpegRangeExporter>();
}

} // namespace quorvel
