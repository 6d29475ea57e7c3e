// ChatRoomService: edits, stars and deletion of a message in every copy.

#include "ChatRoomService.h"

#include "ChatServiceError.h"
#include "MediaAddress.h"
#include "MessageAuthor.h"
#include "StoredFields.h"
#include "UserService.h"
#include "models/StorePaths.h"
#include "platform/storage/ObjectStorage.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/MainThread.h"

namespace quorvel {

namespace {

// Every participant but the AI assistant keeps a copy of each message.
QStringList copyHolders(const ChatRoom &room)
{
    // With participants a, b and the assistant the result is a and b, so a write to every copy
    // touches two message paths.
    QStringList holders = room.participantIds;
    holders.removeAll(User::aiAssistant().uid.value_or(QString()));
    return holders;
}

// Compares the id inside the stored latest message with `messageId`. A missing document or one
// that does not decode counts as "not the latest", and deleteMessage then leaves the
// latest-message documents as they are.
bool isLatestMessage(const store::DocumentSnapshot &latest, const QString &messageId)
{
    if (!latest.exists())
        return false;
    try {
        return Message::decode(latest.data()).id == messageId;
    } catch (const AppError &) {
        return false;
    }
}

// One flag is enough. For such messages deleteMediaObject takes `messageText` as the address of
// the media object.
bool isMedia(const store::Map &message)
{
    return StoredFields::flag(message, QStringLiteral("isImage"))
        || StoredFields::flag(message, QStringLiteral("isVideo"))
        || StoredFields::flag(message, QStringLiteral("isAudio"));
}

// `uid`'s copy of the message as stored now: what the caller's record says
// of it may be stale or made up.
QCoro::Task<store::Map> readStoredCopy(store::DocumentStore &store, QString uid, QString chatId, QString messageId)
{
    auto reading = store.getDocument(StorePaths::message(uid, chatId, messageId));
    const store::DocumentSnapshot copy = co_await std::move(reading);
    // A missing copy stops an edit or a deletion here, before either has built its batch.
    if (!copy.exists())
        throw ChatServiceError::messageUnavailable();
    store::Map data = copy.data();
    co_return data;
}

} // namespace

// The author is worked out from the stored copy and the room's participants, not from the Message
// the caller passed in. A mismatch throws, so it must run before anything is added to a batch.
void ChatRoomService::checkAuthor(const store::Map &copy, const ChatRoom &room, const QString &uid)
{
    if (MessageAuthor::of(copy, room.participantIds) != uid)
        throw ChatServiceError::notTheAuthor();
}

// Reads the room and the caller's own copy, checks the author against both, then puts the same
// fields into each holder's copy with one commit.
QCoro::Task<> ChatRoomService::updateMessage(Message message, std::optional<QString> newText,
                                             std::optional<bool> isStared)
{
    assertMainThread();
    if (!newText && !isStared)
        throw ChatServiceError::nothingToUpdate();
    const std::optional<QString> uid = m_users.currentUid();
    if (!uid)
        throw ChatServiceError::noCurrentUser();
    // Taken from the members before the first suspension: if the service moves to another chat
    // during the reads, the writes still go to the chat the call began with.
    const QString chatId = m_chatId;
    store::DocumentStore &store = m_store;
    auto readingRoom = readRoomForWriting();
    const ChatRoom room = co_await std::move(readingRoom);
    auto readingCopy = readStoredCopy(store, *uid, chatId, message.id);
    const store::Map copy = co_await std::move(readingCopy);
    checkAuthor(copy, room, *uid);

    store::Map fields;
    // The star flag takes precedence: a call with both arguments writes only `isStared`. In the
    // other branch `newText` is known to hold a value, because the check at the top refused a call
    // with neither.
    if (isStared) {
        fields = {{QStringLiteral("isStared"), *isStared}};
    } else {
        // A new text also marks the copy as edited and stamps the time, while starring leaves both
        // fields alone.
        fields = {{QStringLiteral("messageText"), *newText},
                  {QStringLiteral("isEdited"), true},
                  {QStringLiteral("editedAt"), store::Timestamp::deviceNow()}};
    }
    store::WriteBatch batch = store.batch();
    for (const QString &holder : copyHolders(room))
        batch.updateDocument(StorePaths::message(holder, chatId, message.id), fields);
    auto committing = batch.commit();
    co_await std::move(committing);
}

// Collects the message deletions, the counter and the latest-message changes in one batch, and
// removes the media only after that batch is committed. The acting user is the `uid` passed in,
// not one looked up in the user service as updateMessage does.
QCoro::Task<> ChatRoomService::deleteMessage(Message message, std::optional<QString> uid)
{
    assertMainThread();
    if (!uid)
        throw ChatServiceError::noCurrentUser();
    // Held in locals so that nothing after the first suspension reads these members again.
    const QString chatId = m_chatId;
    store::DocumentStore &store = m_store;
    ObjectStorage &objects = m_objects;
    auto readingRoom = readRoomForWriting();
    const ChatRoom room = co_await std::move(readingRoom);
    auto readingCopy = readStoredCopy(store, *uid, chatId, message.id);
    const store::Map copy = co_await std::move(readingCopy);
    checkAuthor(copy, room, *uid);
    const QStringList holders = copyHolders(room);

    // The counter counts messages, not copies: with three holders the batch gets three deletions
    // but a single decrement.
    store::WriteBatch batch = store.batch();
    for (const QString &holder : holders)
        batch.deleteDocument(StorePaths::message(holder, chatId, message.id));
    // The counter never goes below zero.
    if (room.messageCount > 0)
        batch.updateDocument(StorePaths::chatRoom(chatId), {},
                             {store::FieldTransform::increment(QStringLiteral("messageCount"), -1)});
    if (StoredFields::flag(copy, QStringLiteral("isStared")))
        batch.deleteDocument(StorePaths::staredMessage(*uid, message.id));

    // The caller's own latest-message document decides for everyone: when it names the deleted
    // message, each holder's document is replaced or removed.
    auto readingLatest = store.getDocument(StorePaths::latestMessage(*uid, chatId));
    const store::DocumentSnapshot latest = co_await std::move(readingLatest);
    if (isLatestMessage(latest, message.id)) {
        // The deletions are not committed yet: the newest two hold the
        // deleted message and, when there is one, the message before it.
        const store::Query newest = store::Query(StorePaths::messages(*uid, chatId))
                                        .orderBy(QStringLiteral("timestamp"), store::Query::Direction::Descending)
                                        .limit(2);
        auto readingNewest = store.getDocuments(newest);
        const store::QuerySnapshot snapshot = co_await std::move(readingNewest);
        std::optional<store::DocumentSnapshot> replacement;
        // Takes the newest document that is not the deleted message. Deleting m9 from m9, m8
        // leaves m8 as the replacement; if m9 was the only message there is none, and the
        // latest-message documents are deleted.
        for (const store::DocumentSnapshot &document : snapshot.documents()) {
            if (document.id() != message.id && !replacement)
                replacement = document;
        }
        for (const QString &holder : holders) {
            if (replacement)
                batch.setDocument(StorePaths::latestMessage(holder, chatId), replacement->data());
            else
                batch.deleteDocument(StorePaths::latestMessage(holder, chatId));
        }
    }
    auto committing = batch.commit();
    co_await std::move(committing);
    // Only once the message is gone: a failed commit keeps its media. The
    // author, checked above, is the one whose media may go.
    auto deletingMedia = deleteMediaObject(objects, copy, chatId, *uid);
    co_await std::move(deletingMedia);
}

// The message is already gone when this runs, so a failed removal is logged and not passed on, and
// deleteMessage still ends normally. The arguments are held by value, apart from the storage, so
// they last across the suspension.
QCoro::Task<> ChatRoomService::deleteMediaObject(ObjectStorage &objects, store::Map copy, QString chatId,
                                                 QString author)
{
    if (!isMedia(copy))
        co_return;
    const std::optional<QString> objectPath = MediaAddress::objectPath(
        StoredFields::text(copy, QStringLiteral("messageText")), objects.baseAddress(), chatId, author);
    // Without a path for this chat and author nothing is deleted from storage.
    if (!objectPath)
        co_return;
    ConsoleLog::write(QStringLiteral("Attempting to delete file at path: ") + *objectPath);
    try {
        auto deleting = objects.deleteObject(*objectPath);
        co_await std::move(deleting);
        ConsoleLog::write(QStringLiteral("Successfully deleted file at path: ") + *objectPath);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error deleting media file: ") + error.description());
    }
}

} // namespace quorvel
