#pragma once

#include "platform/providers/TranscriptionService.h"

namespace quorvel {

// Builds a transcription request from an audio file: the whole file in
// memory, its name as the upload's name, response format "json".
class AudioUpload
{
public:
    // Throws AppError (domain "FileSystem", code -1) when the file cannot be read.
    static TranscriptionRequest fromFile(const QString &audioFilePath, const QString &model,
                                         const QStringList &timestampGranularities = {});
};

} // namespace quorvel
