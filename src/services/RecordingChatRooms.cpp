/*
 * Ties a recording to a chat room in the document store through a few coroutines. findOrCreateRoom
 * waits until the table of makings has no entry for the user and recording, enters its own, looks
 * for a room through findRoom and ownRooms, and writes one through createRoom when there is none.
 * unbindRecording uses the same ownRooms lookup to clear the link. The table lives in this process
 * and has no lock, so it orders only calls on this process's main thread. The store is held by
 * reference across suspensions and must outlive the tasks.
 */
#include "RecordingChatRooms.h"

#include "StoredFields.h"

#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <QCoreApplication>
#include <QHash>
#include <QUuid>

#include <coroutine>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

// A find-or-create under way for one user's recording, with the calls for
// the same recording that wait for it to end.
struct RoomMaking
{
    std::vector<std::coroutine_handle<>> waiting;
};

// Holds the making by plain pointer (the waiting call keeps it alive):
// GCC 12 may copy an awaiter and release what it holds once too often.
struct RoomMakingEnd
{
    RoomMaking *making;
    // Suspends without a check: findOrCreateRoom awaits this right after finding the entry, and
    // nothing else runs on the main thread in between, so the making cannot have ended.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { making->waiting.push_back(handle); }
    void await_resume() const noexcept { }
};

// The makings under way, by uid and recording id. Main thread only.
QHash<QString, std::shared_ptr<RoomMaking>> &roomMakings()
{
    static QHash<QString, std::shared_ptr<RoomMaking>> makings;
    return makings;
}

// One call's turn: the recording's making until it ends, however it ends;
// the calls that waited for it then resume from the event loop.
class RoomMakingTurn
{
public:
    explicit RoomMakingTurn(QString key)
        : m_key(std::move(key))
        , m_making(std::make_shared<RoomMaking>())
    {
        // The key must be free: insert would replace an earlier entry, and the first of the two
        // turns to end would then remove the other's.
        roomMakings().insert(m_key, m_making);
    }
    ~RoomMakingTurn()
    {
        // The entry goes before the waiters are queued, so the first one to resume finds the key
        // free.
        roomMakings().remove(m_key);
        // Queued, because a direct resume would run another call inside this destructor. With B
        // and C waiting for A, B resumes first and enters its own turn; if B is then waiting for
        // the store, C finds B's entry and waits again.
        for (const std::coroutine_handle<> waiting : std::exchange(m_making->waiting, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    // A copy would remove the entry a second time, perhaps that of a later turn.
    RoomMakingTurn(const RoomMakingTurn &) = delete;
    RoomMakingTurn &operator=(const RoomMakingTurn &) = delete;

private:
    QString m_key;
    std::shared_ptr<RoomMaking> m_making;
};

} // namespace

QCoro::Task<QStringList> RecordingChatRooms::ownRooms(store::DocumentStore &store, QString uid, QString recordingId)
{
    const store::Query ofRecording = store::Query(QString::fromLatin1(StorePaths::chatRooms))
                                         .whereArrayContains(QStringLiteral("participantIds"), uid)
                                         .whereEqualTo(QStringLiteral("recordingId"), recordingId);
    auto finding = store.getDocuments(ofRecording);
    const store::QuerySnapshot found = co_await std::move(finding);
    QStringList chatIds;
    for (const store::DocumentSnapshot &room : found.documents()) {
        // The query matches `uid` at any position; this keeps the creator's rooms. For user A, [A,
        // assistant] counts and [B, A] is dropped. An empty list gives an empty text here, not an
        // out-of-range read.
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
    // With several rooms the first one returned wins; ownRooms asks the store for no particular
    // order.
    if (!own.isEmpty())
        chatId = own.front();
    co_return chatId;
}

ChatRoom RecordingChatRooms::newRoom(const QString &uid, const std::optional<Recording> &recording)
{
    ChatRoom room;
    // The id is made here, not by the store, because createRoom needs it for the document's path
    // before the commit.
    room.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    room.type = ChatType::direct;
    room.createdAt = store::Timestamp::deviceNow();
    room.lastActivity = store::Timestamp::deviceNow();
    // The order matters: ownRooms takes the first participant for the creator, so a room with
    // these two swapped would never be found again.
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

void RecordingChatRooms::requireProfile(const QString &uid)
{
    if (uid.isEmpty())
        throw AppError(errorDomain, noProfile,
                       QStringLiteral("No chat room can be made while no profile is signed in."));
}

QCoro::Task<ChatRoom> RecordingChatRooms::createRoom(store::DocumentStore &store, QString uid,
                                                     std::optional<Recording> recording)
{
    // A throw inside a coroutine is kept in its task and reaches the caller at co_await.
    requireProfile(uid);
    ChatRoom room = newRoom(uid, recording);
    store::WriteBatch creation = store.batch();
    creation.setDocument(StorePaths::chatRoom(room.id), room.encode());
    auto committing = creation.commit();
    co_await std::move(committing);
    ConsoleLog::write(QStringLiteral("Created new chat room with ID: ") + room.id + QStringLiteral(" for recording: ")
                      + (recording ? recording->id : QStringLiteral("nil")));
    co_return room;
}

QCoro::Task<QString> RecordingChatRooms::findOrCreateRoom(store::DocumentStore &store, QString uid,
                                                          std::optional<Recording> recording)
{
    requireProfile(uid);
    if (!recording) {
        auto creating = createRoom(store, uid, recording);
        const ChatRoom created = co_await std::move(creating);
        const QString chatId = created.id;
        co_return chatId;
    }
    const QString key = uid + QLatin1Char('/') + recording->id;
    // A loop, since another waiter may have taken the turn before this call resumes. `earlier`
    // shares ownership of the making, which keeps the list of handles alive while this call is
    // suspended.
    for (;;) {
        const std::shared_ptr<RoomMaking> earlier = roomMakings().value(key);
        if (!earlier)
            break;
        co_await RoomMakingEnd{earlier.get()};
    }
    // No co_await stands between the free key and this line, so no other call can slip in. The
    // turn lives in the coroutine frame through the search and the creation, and ends on return or
    // on an exception.
    const RoomMakingTurn turn(key);
    auto finding = findRoom(store, uid, recording->id);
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
    // The rooms share one batch, so a single commit carries them and a failure throws before the
    // log line.
    store::WriteBatch unbinding = store.batch();
    for (const QString &chatId : own)
        unbinding.updateDocument(StorePaths::chatRoom(chatId), {{QStringLiteral("recordingId"), store::Value()}});
    auto committing = unbinding.commit();
    co_await std::move(committing);
    ConsoleLog::write(QStringLiteral("Unlinked recording ") + recordingId + QStringLiteral(" from its chat room"));
}

} // namespace quorvel
