// Filing recordings, remote recordings and study documents under a group and
// a term.

#include "TaskManager.h"

#include "RecordingManager.h"
#include "models/ChatRoom.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/ConsoleLog.h"

#include <QUuid>

namespace quorvel {

namespace {

store::Value textOrNull(const std::optional<QString> &text)
{
    return text ? store::Value(*text) : store::Value();
}

} // namespace

// No group clears a filed group (null); no term leaves a filed term as it is.
store::Map TaskManager::assignmentFields(const std::optional<QString> &taskId, const std::optional<QString> &termId)
{
    store::Map fields{{QStringLiteral("taskId"), textOrNull(taskId)}, {QStringLiteral("updatedAt"), store::Timestamp::deviceNow()}};
    if (termId)
        fields.emplace(QStringLiteral("termId"), *termId);
    return fields;
}

QCoro::Task<> TaskManager::assignRecording(Recording recording, std::optional<QString> taskId,
                                           std::optional<QString> termId)
{
    const QString uid = m_uid;
    store::DocumentStore &store = store::DocumentStore::shared();
    store::WriteBatch filing = store.batch();
    const QString recordPath = StorePaths::userRecording(uid, recording.id);
    auto reading = store.getDocument(recordPath);
    const store::DocumentSnapshot record = co_await std::move(reading);
    if (record.exists()) {
        filing.updateDocument(recordPath, assignmentFields(taskId, termId));
    } else {
        auto finding = chatRoomForRecording(uid, recording);
        const QString chatId = co_await std::move(finding);
        filing.updateDocument(StorePaths::chatRoom(chatId), assignmentFields(taskId, termId));
    }
    auto committing = filing.commit();
    co_await std::move(committing);
    RecordingManager::shared().updateRecordingMetadata(recording.id, taskId, termId);
}

// Filing again must not leave one more room per assignment: every room of a
// recording shows up in the library and the recording window binds only the
// first, so the room the recording already has is used.
QCoro::Task<QString> TaskManager::chatRoomForRecording(QString uid, Recording recording)
{
    const store::Query ofRecording = store::Query(QString::fromLatin1(StorePaths::chatRooms))
                                         .whereArrayContains(QStringLiteral("participantIds"), uid)
                                         .whereEqualTo(QStringLiteral("recordingId"), recording.id)
                                         .limit(1);
    auto finding = store::DocumentStore::shared().getDocuments(ofRecording);
    const store::QuerySnapshot found = co_await std::move(finding);
    if (!found.isEmpty()) {
        const QString existing = found.documents().front().id();
        co_return existing;
    }
    auto creating = createChatRoom(uid, recording);
    const QString created = co_await std::move(creating);
    co_return created;
}

QCoro::Task<QString> TaskManager::createChatRoom(QString uid, Recording recording)
{
    ChatRoom room;
    room.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    room.type = ChatType::direct;
    room.createdAt = store::Timestamp::deviceNow();
    room.lastActivity = room.createdAt;
    room.participantIds = {uid, User::aiAssistant().uid.value()};
    room.isGroupChat = false;
    room.messageCount = 0;
    room.chatTitle = recording.chatTitle;
    room.isRead = false;
    room.recordingId = recording.id;
    room.fileName = recording.fileName;
    store::WriteBatch creation = store::DocumentStore::shared().batch();
    creation.setDocument(StorePaths::chatRoom(room.id), room.encode());
    auto committing = creation.commit();
    co_await std::move(committing);
    ConsoleLog::write(QStringLiteral("Created new chat room with ID: ") + room.id + QStringLiteral(" for recording: ")
                      + recording.id);
    const QString chatId = room.id;
    co_return chatId;
}

QCoro::Task<> TaskManager::assignChatRoom(RemoteRecording recording, std::optional<QString> taskId,
                                          std::optional<QString> termId)
{
    store::WriteBatch filing = store::DocumentStore::shared().batch();
    filing.updateDocument(StorePaths::chatRoom(recording.chatId), assignmentFields(taskId, termId));
    auto committing = filing.commit();
    co_await std::move(committing);
    RecordingManager::shared().updateRemoteRecordingMetadata(recording.id, taskId, termId);
}

QCoro::Task<> TaskManager::updateDocumentMetadata(QString chatId, std::optional<QString> taskId,
                                                  std::optional<QString> termId)
{
    const store::Map fields{{QStringLiteral("courseId"), textOrNull(taskId)},
                            {QStringLiteral("termId"), textOrNull(termId)},
                            {QStringLiteral("lastActivity"), store::Timestamp::deviceNow()}};
    try {
        const QString path = StorePaths::chatRoom(chatId);
        auto updating = store::DocumentStore::shared().updateDocument(path, fields);
        co_await std::move(updating);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error updating document metadata: ") + error.description());
        throw;
    }
    auto refreshing = RecordingManager::shared().refreshRecordings(false, false);
    co_await std::move(refreshing);
}

} // namespace quorvel
