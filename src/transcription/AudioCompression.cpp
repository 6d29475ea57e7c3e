#include "AudioCompression.h"

#include "platform/audio/AudioExportSession.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/OffThread.h"

#include <QDir>
#include <QUuid>

#include <functional>

namespace quorvel {

namespace {

std::function<QString()> compressJob(QString source, std::stop_token stop)
{
    return [source = std::move(source), stop = std::move(stop)] {
        const QString target = QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                     + QStringLiteral(".m4a"));
        std::unique_ptr<AudioExportSession> session =
            AudioExportSession::create(source, target, AudioCompression::sampleRate);
        if (session->run(stop) != AudioExportSession::Status::Completed) {
            ConsoleLog::write(QStringLiteral("Audio compression failed: ") + session->error());
            throw AppError(QStringLiteral("AudioCompression"), -1, QStringLiteral("Failed to compress audio"));
        }
        return target;
    };
}

} // namespace

QCoro::Task<QString> AudioCompression::compress(QString audioPath, std::stop_token stop)
{
    return runOffThread(compressJob(std::move(audioPath), std::move(stop)));
}

} // namespace quorvel
