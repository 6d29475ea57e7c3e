#pragma once

#include "platform/providers/TranscriptionService.h"

#include <qcorotask.h>

namespace quorvel {

// Builds a transcription request from an audio file: the file opened for
// reading (on the thread pool: a cloud folder's file can keep an open waiting),
// which the upload then reads piece by piece, so a recording is never held in
// memory whole; its name as the upload's name; response format "json".
class AudioUpload
{
public:
    // Throws AppError (domain "FileSystem", code -1) when the file cannot be read.
    static QCoro::Task<TranscriptionRequest> fromFile(QString audioFilePath, QString model,
                                                      QStringList timestampGranularities = {});
};

} // namespace quorvel
