#pragma once

#include "models/Recording.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// What the recording window's view model changes in the recordings store:
// the local recording's chat id, the library item's title and summary after
// its chat room changed, and the audio file after a resampling. The
// recordings store provides it; tests record the calls.
class RecordingInfoUpdates
{
public:
    virtual ~RecordingInfoUpdates() = default;

    // Stores `recording` (its chatId just set) in place of the entry with
    // its id.
    virtual QCoro::Task<> updateRecordingChatId(Recording recording) = 0;
    // The chat room's values for the library entry of `recordingId`, title
    // and summary as the room holds them (none stays none).
    virtual void updateRecordingInfo(QString recordingId, std::optional<QString> chatId, std::optional<QString> title,
                                     std::optional<QString> summary) = 0;
    // Moves the file at `newFilePath` in place of the recording's audio file
    // (same name) and updates the entry's duration and size. Fails with the
    // file system's error; the old file then stays.
    virtual QCoro::Task<> replaceRecordingFile(Recording recording, QString newFilePath) = 0;
};

} // namespace quorvel
