#pragma once

#include "models/ChatRoom.h"
#include "models/Recording.h"
#include "platform/system/ErrorDomains.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// The one chat room of a recording: found among the rooms the user takes
// part in, or made as a "direct" room of the user and the AI assistant. The
// recording window and group filing both go through here, so a recording
// never gets a second room because one road did not see the other's.
class RecordingChatRooms
{
public:
    static constexpr QLatin1StringView errorDomain = quorvel::errorDomain::recordingChatRooms;
    enum ErrorCode { noProfile = 1 };

    // The id of a room of the recording that `uid` takes part in (another
    // user's room with the same recordingId is not ours to bind). Fails with
    // the store's error.
    static QCoro::Task<std::optional<QString>> findRoom(QString uid, QString recordingId);
    // Writes a new room for `uid` and the AI assistant carrying the
    // recording's title, id and file name (each left out without a
    // recording) and returns it as written. A room must never name an empty
    // first participant: without a uid it fails (noProfile) and writes
    // nothing. Fails with the store's error when the commit fails.
    static QCoro::Task<ChatRoom> createRoom(QString uid, std::optional<Recording> recording);
    // findRoom, else createRoom; the room's id.
    static QCoro::Task<QString> findOrCreateRoom(QString uid, Recording recording);

private:
    static ChatRoom newRoom(const QString &uid, const std::optional<Recording> &recording);
};

} // namespace quorvel
