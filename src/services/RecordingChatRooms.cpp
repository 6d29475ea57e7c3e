#include "RecordingChatRooms.h"

#include "StoredFields.h"

#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <QUuid>

namespace quorvel {

QCoro::Task<QStringList> RecordingChatRooms::ownRooms(store::DocumentStore &store, QString uid, QString recordingId)
{
    const store::Query ofRecording = store::Query(QString::fromLatin1(StorePaths::chatRooms))
                                         .whereArrayContains(QStringLiteral("participantIds"), uid)
                                         .whereEqualTo(QStringLiteral("recordingId"), recordingId);
    auto finding = store.getDocuments(ofRecording);
    const store::QuerySnapshot found = co_await std::move(finding);
    QStringList chatIds;
    for (const store::DocumentSnapshot &room : found.documents()) {
        if (StoredFields::texts(&room.data(), QStringLiteral("participantIds")).value(0) == uid)
            chatIds.append(room.id());
    }
    co_return chatIds;
}

QCoro::Task<std::optional<QString>> RecordingChatRooms::findRoom(store::DocumentStore &store, QString uid,
                                                                 QString recordingId)
{
    auto finding = ownRooms(store, uid, recordingId);
    const QStringList own = co_await std::move(finding);
    std::optional<QString> chatId;
    if (!own.isEmpty())
        chatId = own.front();
    co_return chatId;
}

ChatRoom RecordingChatRooms::newRoom(const QString &uid, const std::optional<Recording> &recording)
{
    ChatRoom room;
    room.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    room.type = ChatType::direct;
    room.createdAt = store::Timestamp::deviceNow();
    room.lastActivity = store::Timestamp::deviceNow();
    room.participantIds = {uid, User::aiAssistant().uid.value()};
    room.isGroupChat = false;
    room.messageCount = 0;
    room.isRead = false;
    if (recording) {
        room.chatTitle = recording->chatTitle;
        room.recordingId = recording->id;
        room.fileName = recording->fileName;
    }
    return room;
}

QCoro::Task<ChatRoom> RecordingChatRooms::createRoom(store::DocumentStore &store, QString uid,
                                                     std::optional<Recording> recording)
{
    if (uid.isEmpty())
        throw AppError(errorDomain, noProfile,
                       QStringLiteral("No chat room can be made while no profile is signed in."));
    ChatRoom room = newRoom(uid, recording);
    store::WriteBatch creation = store.batch();
    creation.setDocument(StorePaths::chatRoom(room.id), room.encode());
    auto committing = creation.commit();
    co_await std::move(committing);
    ConsoleLog::write(QStringLiteral("Created new chat room with ID: ") + room.id + QStringLiteral(" for recording: ")
                      + (recording ? recording->id : QStringLiteral("nil")));
    co_return room;
}

QCoro::Task<QString> RecordingChatRooms::findOrCreateRoom(store::DocumentStore &store, QString uid, Recording recording)
{
    auto finding = findRoom(store, uid, recording.id);
    const std::optional<QString> existing = co_await std::move(finding);
    if (existing) {
        const QString chatId = *existing;
        co_return chatId;
    }
    auto creating = createRoom(store, uid, recording);
    const ChatRoom created = co_await std::move(creating);
    const QString chatId = created.id;
    co_return chatId;
}

QCoro::Task<> RecordingChatRooms::unbindRecording(store::DocumentStore &store, QString uid, QString recordingId)
{
    auto finding = ownRooms(store, uid, recordingId);
    const QStringList own = co_await std::move(finding);
    if (own.isEmpty())
        co_return;
    store::WriteBatch unbinding = store.batch();
    for (const QString &chatId : own)
        unbinding.updateDocument(StorePaths::chatRoom(chatId), {{QStringLiteral("recordingId"), store::Value()}});
    auto committing = unbinding.commit();
    co_await std::move(committing);
    ConsoleLog::write(QStringLiteral("Unlinked recording ") + recordingId + QStringLiteral(" from its chat room"));
}

} // namespace quorvel
