/*
 * Sets up and changes the chat room documents that bind a recording to a chat, acting as the
 * room's owner. Creating the room comes first; unbinding and sharing then update single fields of
 * the document with the same chat id.
 */
#include "RecordingRoomsTest.h"

#include "support/RulesSetAside.h"

#include "models/StorePaths.h"

namespace quorvel::test {

void RecordingRoomsTest::putRecordingRoom(const QString &owner, const QString &chatId, const QString &recordingId,
                                          qint64 second, store::Map fields)
{
    // emplace leaves a key that is already there, so a caller's entry in `fields` wins over the
    // default, such as a createdAt of the wrong type.
    fields.emplace("id", chatId);
    fields.emplace("type", "transcription");
    fields.emplace("participantIds", store::Array{owner, ai()});
    fields.emplace("recordingId", recordingId);
    fields.emplace("createdAt", store::Timestamp(second, 0));
    // Some rooms hold what an older version left (fields of the wrong type).
    as(owner, [&] { withRulesSetAside(store(), [&] { put(StorePaths::chatRoom(chatId), fields); }); });
}

// Rooms are never deleted; one that loses its recording leaves the query.
void RecordingRoomsTest::unbindRecording(const QString &owner, const QString &chatId)
{
    store::Map unbound{{"recordingId", ""}};
    as(owner, [&] { runTask(store().updateDocument(StorePaths::chatRoom(chatId), unbound)); });
}

void RecordingRoomsTest::shareRoom(const QString &owner, const QString &chatId, const QStringList &others)
{
    store::Array participants{owner, ai()};
    for (const QString &other : others)
        participants.emplace_back(other);
    store::Map shared{{"participantIds", participants}};
    // Contacts come before the update, which runs under the access rules: they refuse a
    // participant the owner does not list.
    for (const QString &other : others)
        becomeContacts(owner, other);
    as(owner, [&] { runTask(store().updateDocument(StorePaths::chatRoom(chatId), shared)); });
}

QStringList RecordingRoomsTest::idsOf(const QList<RemoteRecording> &recordings)
{
    QStringList ids;
    for (const RemoteRecording &recording : recordings)
        ids.append(recording.id);
    return ids;
}

} // namespace quorvel::test
