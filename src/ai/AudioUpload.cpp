#include "AudioUpload.h"

#include "platform/system/AppError.h"

#include <QFile>
#include <QFileInfo>

namespace quorvel {

TranscriptionRequest AudioUpload::fromFile(const QString &audioFilePath, const QString &model,
                                           const QStringList &timestampGranularities)
{
    QFile file(audioFilePath);
    const QString fileName = QFileInfo(audioFilePath).fileName();
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("FileSystem"), -1,
                       QStringLiteral("The audio file %1 could not be read: %2").arg(fileName, file.errorString()));
    return TranscriptionRequest{file.readAll(), fileName, model, QStringLiteral("json"), timestampGranularities};
}

} // namespace quorvel
