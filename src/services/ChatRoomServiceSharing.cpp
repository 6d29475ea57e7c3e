// ChatRoomService: adding participants and sharing the chat with them.

#include "ChatRoomService.h"

#include "ActionItemService.h"
#include "ChatServiceError.h"
#include "UserService.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/MainThread.h"

namespace quorvel {

namespace {

store::Array arrayOf(const QStringList &ids)
{
    store::Array array;
    for (const QString &id : ids)
        array.emplace_back(id);
    return array;
}

// The signed-in user's copies of the chat's messages as stored now, oldest
// first; copies that do not decode are logged and left out. They are passed
// on exactly as stored: a copy that differs in any field from the sharer's
// own is refused as a forgery.
QCoro::Task<std::vector<store::DocumentSnapshot>> storedCopies(store::DocumentStore &store, QString uid, QString chatId)
{
    const store::Query query = store::Query(StorePaths::messages(uid, chatId)).orderBy(QStringLiteral("timestamp"));
    auto reading = store.getDocuments(query);
    const store::QuerySnapshot snapshot = co_await std::move(reading);
    std::vector<store::DocumentSnapshot> copies;
    for (const store::DocumentSnapshot &document : snapshot.documents()) {
        if (Message::decodeOrLog(document.data(), document.id()))
            copies.push_back(document);
    }
    co_return copies;
}

} // namespace

QCoro::Task<> ChatRoomService::addParticipants(QStringList userIds)
{
    assertMainThread();
    const std::optional<QString> uid = m_users.currentUid();
    if (!uid)
        co_return;
    if (m_chatId.isEmpty())
        throw ChatServiceError::noChat();
    const QString chatId = m_chatId;
    store::DocumentStore &store = m_store;
    const AuthClient &auth = m_users.authClient();
    // The participants as stored, never a possibly missing or older copy:
    // the whole list is written back, and must keep everyone in it.
    auto readingRoom = readRoomForWriting();
    const ChatRoom room = co_await std::move(readingRoom);
    if (!room.participantIds.contains(*uid))
        throw ChatServiceError::notAParticipant();
    QStringList added;
    for (const QString &id : userIds) {
        if (!room.participantIds.contains(id) && !added.contains(id))
            added.append(id);
    }
    // The messages as stored: the published list may not hold them yet.
    auto readingCopies = storedCopies(store, *uid, chatId);
    const std::vector<store::DocumentSnapshot> copies = co_await std::move(readingCopies);

    store::WriteBatch batch = store.batch();
    batch.updateDocument(StorePaths::chatRoom(chatId),
                         {{QStringLiteral("participantIds"), store::Value(arrayOf(room.participantIds + added))}});
    const QString aiAssistantUid = User::aiAssistant().uid.value_or(QString());
    for (const QString &id : added) {
        if (id == aiAssistantUid)
            continue;
        for (const store::DocumentSnapshot &copy : copies)
            batch.setDocument(StorePaths::message(id, chatId, copy.id()), copy.data());
    }
    auto committing = batch.commit();
    co_await std::move(committing);
    // Everyone asked for, not only the newly added: a participant whose share
    // of the action items failed before gets them when the share is retried.
    QStringList holders = userIds;
    holders.removeAll(aiAssistantUid);
    auto sharing = ActionItemService::shareActionItems(store, auth, chatId, holders);
    co_await std::move(sharing);
}

} // namespace quorvel
