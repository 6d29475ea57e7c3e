#pragma once

#include "RecordingInfo.h"
#include "platform/store/Timestamp.h"

#include <QString>

#include <optional>

namespace quorvel {

// A recording as its chat room describes it, built from a `chatrooms`
// document; never stored. Identified by `id` (the room's recordingId, the
// same id as the local Recording); equal when all eleven fields are equal.
struct RemoteRecording
{
    QString id;
    QString chatId;
    std::optional<QString> chatTitle;
    QString fileName;
    double duration = 0; // seconds
    store::Timestamp timestamp;
    std::optional<QString> transcription;
    std::optional<QString> summary;
    std::optional<QString> taskId;
    std::optional<QString> termId;
    std::optional<qint64> fileSize;

    RecordingInfo recordingInfo() const { return {id, fileName, duration}; }

    bool operator==(const RemoteRecording &) const = default;
};

size_t qHash(const RemoteRecording &recording, size_t seed = 0);

} // namespace quorvel
