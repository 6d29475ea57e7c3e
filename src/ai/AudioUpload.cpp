#include "AudioUpload.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OffThread.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace quorvel {

namespace {

// Opens the file on the thread that runs it and hands it to `owner`, the
// thread that will send it. (A lambda made inside a coroutine can lose its
// captures with GCC 12: made here.)
std::function<std::shared_ptr<QIODevice>()> openJob(QString path, QThread *owner)
{
    return [path = std::move(path), owner] {
        auto file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            throw AppError(errorDomain::fileSystem, -1,
                           QStringLiteral("The audio file %1 could not be read: %2")
                               .arg(QFileInfo(path).fileName(), file->errorString()));
        file->moveToThread(owner);
        return std::shared_ptr<QIODevice>(std::move(file));
    };
}

} // namespace

QCoro::Task<TranscriptionRequest> AudioUpload::fromFile(QString audioFilePath, QString model,
                                                        QStringList timestampGranularities)
{
    auto opening = runOffThread(openJob(audioFilePath, QThread::currentThread()));
    std::shared_ptr<QIODevice> audio = co_await std::move(opening);
    co_return TranscriptionRequest{std::move(audio), QFileInfo(audioFilePath).fileName(), std::move(model),
                                   QStringLiteral("json"), std::move(timestampGranularities)};
}

} // namespace quorvel
