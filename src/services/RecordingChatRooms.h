#pragma once

#include "models/ChatRoom.h"
#include "models/Recording.h"
#include "platform/system/ErrorDomains.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

namespace store {
class DocumentStore;
}

// The one chat room of a recording: found among the rooms the user made, or
// made as a "direct" room of the user and the AI assistant. The recording
// window and group filing both go through here, so a recording never gets a
// second room because one road did not see the other's. Each operation
// works on the store it is given.
//
// A recording is bound only to a room its user created (the first of
// `participantIds`, which the access rules keep in place, and only the
// creator may change a room's "recordingId"): anyone may make a room
// carrying any recording id and add the user to it, and a recording bound
// there would hand its transcript and answers to that room's other members.
class RecordingChatRooms
{
public:
    static constexpr QLatin1StringView errorDomain = quorvel::errorDomain::recordingChatRooms;
    enum ErrorCode { noProfile = 1 };

    // The id of a room of the recording that `uid` created; a room someone
    // else made with the same recordingId is never bound, even with `uid`
    // among its participants. Fails with the store's error.
    static QCoro::Task<std::optional<QString>> findRoom(store::DocumentStore &store, QString uid, QString recordingId);
    // Writes a new room for `uid` and the AI assistant carrying the
    // recording's title, id and file name (each left out without a
    // recording) and returns it as written. A room must never name an empty
    // first participant: without a uid it fails (noProfile) and writes
    // nothing. Fails with the store's error when the commit fails.
    static QCoro::Task<ChatRoom> createRoom(store::DocumentStore &store, QString uid,
                                            std::optional<Recording> recording);
    // The one get-or-create of a recording's room, which every road that may
    // make one goes through: findRoom, else createRoom; the room's id. Calls
    // for one user's recording take turns (main thread only), so two at
    // once never make two rooms: the later one finds what the earlier made.
    // Without a recording there is nothing to find: a new room. Fails
    // (noProfile) without a uid, writing nothing, or with the store's error.
    static QCoro::Task<QString> findOrCreateRoom(store::DocumentStore &store, QString uid,
                                                 std::optional<Recording> recording);
    // Unlinks the deleted recording `recordingId` from every room `uid`
    // created for it: "recordingId" becomes null, the room and its messages
    // stay. A later recording that comes to carry the same id then gets a
    // room of its own, never the deleted one's transcript, summary or chat.
    // Fails with the store's error.
    static QCoro::Task<> unbindRecording(store::DocumentStore &store, QString uid, QString recordingId);

private:
    // The ids of the rooms of the recording that `uid` created, in the
    // store's order.
    static QCoro::Task<QStringList> ownRooms(store::DocumentStore &store, QString uid, QString recordingId);
    static ChatRoom newRoom(const QString &uid, const std::optional<Recording> &recording);
    static void requireProfile(const QString &uid);
};

} // namespace quorvel
