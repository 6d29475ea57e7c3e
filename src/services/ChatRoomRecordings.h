#pragma once

#include "models/RemoteRecording.h"
#include "platform/store/Query.h"

#include <QString>

#include <optional>

namespace quorvel {

namespace store {
class DocumentSnapshot;
}

// How the library reads recordings out of chat rooms: the query of a user's
// rooms that are bound to a recording, newest first, and the record one such
// room describes.
class ChatRoomRecordings
{
public:
    static constexpr auto untitledFileName = "Untitled Recording";

    // Rooms listing `uid` among their participants whose "recordingId" is a
    // non-empty text, by "createdAt" descending; at most `limit` when given.
    static store::Query query(const QString &uid, std::optional<int> limit = std::nullopt);

    enum class Duration { Read, Zero };

    // The room as a cloud recording. A missing field, or one holding a value
    // of another type, takes its default: no id, "Untitled Recording", an
    // empty title, 0 s (from "recordingDuration"), dated `now`. The live listener's records carry 0 s
    // whatever the room stores (`Duration::Zero`).
    static RemoteRecording recordingFrom(const store::DocumentSnapshot &room, Duration duration,
                                         const store::Timestamp &now);
};

} // namespace quorvel
