// ChatRoomService: the chat's title and summary.

#include "ChatRoomService.h"
#include "UserService.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/MainThread.h"

#include <QPointer>

namespace quorvel {

// Writes the new title to the room and to the file name kept in a transcription message, in one
// batch, and changes the state in memory only after the commit. If the commit throws, the old
// title stays on show.
QCoro::Task<> ChatRoomService::renameChat(QString newTitle)
{
    assertMainThread();
    QPointer<ChatRoomService> self(this);
    store::DocumentStore &store = m_store;
    store::WriteBatch batch = store.batch();
    batch.updateDocument(
        StorePaths::chatRoom(m_chatId),
        {{QStringLiteral("chatTitle"), newTitle}, {QStringLiteral("lastActivity"), store::Timestamp::deviceNow()}});
    // Without a signed-in user only the room document is renamed.
    if (const std::optional<QString> uid = m_users.currentUid()) {
        const store::Query transcript =
            store::Query(StorePaths::messages(*uid, m_chatId))
                .whereEqualTo(QStringLiteral("analysisType"), rawValue(AnalysisType::transcription))
                .limit(1);
        auto reading = store.getDocuments(transcript);
        const store::QuerySnapshot found = co_await std::move(reading);
        // The query returns one document at most; when there is no transcription the batch keeps
        // just the room's update.
        for (const store::DocumentSnapshot &document : found.documents())
            batch.updateDocument(document.path().toString(), {{QStringLiteral("recordingFileName"), newTitle}});
    }
    auto committing = batch.commit();
    co_await std::move(committing);
    // The service may have been destroyed during the commit. The stored rename stands, and the
    // members must not be touched.
    if (!self)
        co_return;
    // The room may not be loaded; the messages below are renamed all the same.
    if (m_chatRoom) {
        ChatRoom room = *m_chatRoom;
        room.chatTitle = newTitle;
        setChatRoom(std::move(room));
    }
    QList<Message> renamed = m_messages;
    for (Message &message : renamed) {
        if (message.analysisType == AnalysisType::transcription)
            message.recordingFileName = newTitle;
    }
    setMessages(std::move(renamed));
}

// Follows the same order as renameChat: a commit that throws leaves the room in memory with its
// former summary.
QCoro::Task<> ChatRoomService::updateSummary(QString summary)
{
    assertMainThread();
    QPointer<ChatRoomService> self(this);
    store::WriteBatch batch = m_store.batch();
    batch.updateDocument(
        StorePaths::chatRoom(m_chatId),
        {{QStringLiteral("summary"), summary}, {QStringLiteral("lastActivity"), store::Timestamp::deviceNow()}});
    auto committing = batch.commit();
    co_await std::move(committing);
    if (!self || !m_chatRoom)
        co_return;
    ChatRoom room = *m_chatRoom;
    room.summary = summary;
    setChatRoom(std::move(room));
}

} // namespace quorvel
