// Filing recordings, remote recordings and study documents under a group and
// a term.

#include "TaskManager.h"

#include "RecordingChatRooms.h"
#include "RecordingManager.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/ConsoleLog.h"

#include <QPointer>

namespace quorvel {

namespace {

store::Value textOrNull(const std::optional<QString> &text)
{
    return text ? store::Value(*text) : store::Value();
}

} // namespace

// No group clears a filed group (null); no term leaves a filed term as it is;
// an empty term clears it (null, read back as no term), never stored as "".
store::Map TaskManager::assignmentFields(const std::optional<QString> &taskId, const std::optional<QString> &termId)
{
    store::Map fields{{QStringLiteral("taskId"), textOrNull(taskId)},
                      {QStringLiteral("updatedAt"), store::Timestamp::deviceNow()}};
    if (termId)
        fields.emplace(QStringLiteral("termId"), textOrNull(filedTerm(termId)));
    return fields;
}

std::optional<QString> TaskManager::filedTerm(const std::optional<QString> &termId)
{
    return termId && termId->isEmpty() ? std::nullopt : termId;
}

QCoro::Task<> TaskManager::assignRecording(Recording recording, std::optional<QString> taskId,
                                           std::optional<QString> termId)
{
    const QString uid = m_uid;
    // The library outlives the account's session, which may end meanwhile.
    QPointer<RecordingManager> recordings(&m_recordings);
    store::DocumentStore &store = m_store;
    store::WriteBatch filing = store.batch();
    const QString recordPath = StorePaths::userRecording(uid, recording.id);
    auto reading = store.getDocument(recordPath);
    const store::DocumentSnapshot record = co_await std::move(reading);
    if (record.exists()) {
        filing.updateDocument(recordPath, assignmentFields(taskId, termId));
    } else {
        // Filing again must not leave one more room per assignment: the room
        // the recording already has is used.
        auto finding = RecordingChatRooms::findOrCreateRoom(store, uid, recording);
        const QString chatId = co_await std::move(finding);
        filing.updateDocument(StorePaths::chatRoom(chatId), assignmentFields(taskId, termId));
    }
    auto committing = filing.commit();
    co_await std::move(committing);
    if (recordings)
        recordings->updateRecordingMetadata(recording.id, taskId, filedTerm(termId));
}

QCoro::Task<> TaskManager::assignChatRoom(RemoteRecording recording, std::optional<QString> taskId,
                                          std::optional<QString> termId)
{
    QPointer<RecordingManager> recordings(&m_recordings);
    store::WriteBatch filing = m_store.batch();
    filing.updateDocument(StorePaths::chatRoom(recording.chatId), assignmentFields(taskId, termId));
    auto committing = filing.commit();
    co_await std::move(committing);
    if (recordings)
        recordings->updateRemoteRecordingMetadata(recording.id, taskId, filedTerm(termId));
}

QCoro::Task<> TaskManager::updateDocumentMetadata(QString chatId, std::optional<QString> taskId,
                                                  std::optional<QString> termId)
{
    QPointer<RecordingManager> recordings(&m_recordings);
    // Filed under "taskId" like every other item, which the library reads;
    // the "courseId" of earlier filings is cleared so it cannot come back.
    const store::Map fields{{QStringLiteral("taskId"), textOrNull(taskId)},
                            {QStringLiteral("courseId"), store::Value()},
                            {QStringLiteral("termId"), textOrNull(termId)},
                            {QStringLiteral("lastActivity"), store::Timestamp::deviceNow()}};
    try {
        const QString path = StorePaths::chatRoom(chatId);
        auto updating = m_store.updateDocument(path, fields);
        co_await std::move(updating);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error updating document metadata: ") + error.description());
        throw;
    }
    if (!recordings)
        co_return;
    auto refreshing = recordings->refreshRecordings(false, false);
    co_await std::move(refreshing);
}

} // namespace quorvel
