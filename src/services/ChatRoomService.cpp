/*
 * Keeps a copy of one chat room in step with the store and signals only values that differ from
 * the last ones. loadChatRoom reads the room once and then registers two listeners. Room snapshots
 * are decoded, published and compared with the loaded profiles, which may start a detached load;
 * message snapshots wait in m_pendingMessages until the debounce timer publishes them. Listener
 * callbacks and profile loads can run after the service has gone, so they test a QPointer before
 * they touch it.
 */
#include "ChatRoomService.h"

#include "ChatServiceError.h"
#include "UserService.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/MainThread.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace quorvel {

namespace {

// Plain code-unit order, as the ids are stored.
QStringList sorted(QStringList ids)
{
    // Works on its own copy, so the caller's list keeps its order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A missing room is no room; a room with fields it cannot read is shown
// with what it can read (the rules keep such values out, but a room stored
// by an older version may hold one), and the keys are logged, never values.
std::optional<ChatRoom> decodedRoom(const store::DocumentSnapshot &snapshot)
{
    if (!snapshot.exists())
        return std::nullopt;
    const QStringList unreadable = ChatRoom::unreadableKeys(snapshot.data());
    if (!unreadable.isEmpty())
        ConsoleLog::write(QStringLiteral("The chat room %1 holds fields that cannot be read: %2")
                              .arg(snapshot.id(), unreadable.join(QStringLiteral(", "))));
    return ChatRoom::decodeReadable(snapshot.data(), snapshot.id());
}

bool sameRoom(const std::optional<ChatRoom> &a, const std::optional<ChatRoom> &b)
{
    // Two absent rooms are the same, one absent and one present are not. Returning here also keeps
    // the dereferences below valid.
    if (!a || !b)
        return a.has_value() == b.has_value();
    // Compares what encode() writes, so a stored change that the model does not carry causes no
    // chatRoomChanged.
    return store::Value::identical(a->encode(), b->encode());
}

} // namespace

ChatRoomService::ChatRoomService(QString chatId, UserService &users, store::DocumentStore &store,
                                 ObjectStorage &objects, QObject *parent)
    : QObject(parent)
    , m_chatId(std::move(chatId))
    , m_users(users)
    , m_store(store)
    , m_objects(objects)
    , m_debounce(Environment::current().clock().createTimer(this))
{
    // One start gives one publication; a repeating timer would go on to publish the emptied
    // pending list.
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, &ChatRoomService::publishPendingMessages);
    ConsoleLog::write(QStringLiteral("ChatRoomService initialized with id: ")
                      + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    ConsoleLog::write(QStringLiteral("ChatRoomService initialized with chatId: ") + m_chatId);
    if (m_chatId.isEmpty()) {
        ConsoleLog::write(
            localized(QStringLiteral("Error: Attempted to initialize ChatRoomService with empty chatId")));
        // There is no room to load under an empty id, so the view must not start out as loading.
        // Nobody can be connected yet, so no signal is needed.
        m_isLoading = false;
    }
}

ChatRoomService::~ChatRoomService()
{
    removeListeners();
}

QCoro::Task<> ChatRoomService::loadChatRoom()
{
    assertMainThread();
    QPointer<ChatRoomService> self(this);
    // Declared outside the try block so that only the read is guarded and the decoding below can
    // still use the result.
    store::DocumentSnapshot snapshot;
    try {
        auto reading = m_store.getDocument(StorePaths::chatRoom(m_chatId));
        snapshot = co_await std::move(reading);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error initializing chat room: ") + error.description());
        co_return;
    }
    const std::optional<ChatRoom> room = decodedRoom(snapshot);
    if (!self || !room)
        co_return;
    // Published before the listeners start: a first snapshot with the same content then compares
    // equal in setChatRoom and signals nothing.
    setChatRoom(*room);
    setupListeners();
    if (participantsDiffer(*room))
        startParticipantLoad(room->participantIds);
}

void ChatRoomService::setupListeners()
{
    assertMainThread();
    ConsoleLog::write(QStringLiteral("Setting up listeners for chatId: ") + m_chatId);
    // Message copies are stored per user, so without a signed-in user there is no messages path to
    // listen to.
    const std::optional<QString> uid = m_users.currentUid();
    if (!uid)
        return;
    if (m_chatId.isEmpty()) {
        ConsoleLog::write(localized(QStringLiteral("Error: Cannot setup listeners with empty chatId")));
        return;
    }
    QString roomPath;
    QString messagesPath;
    try {
        // Both paths are built before either listener is registered, so an id that gives no valid
        // path leaves no single listener behind.
        roomPath = StorePaths::chatRoom(m_chatId);
        messagesPath = StorePaths::messages(*uid, m_chatId);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error setting up listeners: ") + error.description());
        return;
    }
    store::DocumentStore &store = m_store;
    QPointer<ChatRoomService> self(this);
    m_registrations.push_back(store.addSnapshotListener(
        roomPath,
        [self](const store::DocumentSnapshot &snapshot) {
            if (self)
                self->roomSnapshotArrived(snapshot);
        },
        [](const AppError &error) {
            ConsoleLog::write(QStringLiteral("Error fetching chat room: ") + error.description());
        }));
    m_registrations.push_back(store.addSnapshotListener(
        store::Query(messagesPath).orderBy(QStringLiteral("timestamp")),
        [self](const store::QuerySnapshot &snapshot) {
            if (self)
                self->messagesSnapshotArrived(snapshot);
        },
        [](const AppError &error) {
            ConsoleLog::write(QStringLiteral("Error fetching messages: ") + error.description());
        }));
}

void ChatRoomService::roomSnapshotArrived(const store::DocumentSnapshot &snapshot)
{
    const std::optional<ChatRoom> room = decodedRoom(snapshot);
    // A snapshot of a room that does not exist changes nothing: the last published room and
    // participants stay.
    if (!room)
        return;
    setChatRoom(*room);
    if (participantsDiffer(*room))
        startParticipantLoad(room->participantIds);
}

void ChatRoomService::messagesSnapshotArrived(const store::QuerySnapshot &snapshot)
{
    QList<Message> messages;
    for (const store::DocumentSnapshot &document : snapshot.documents()) {
        // A message that cannot be decoded is left out; the others keep the order of the query, by
        // timestamp.
        if (std::optional<Message> message = Message::decodeKeepingUnknownType(document.data(), document.id()))
            messages.append(std::move(*message));
    }
    receiveMessages(std::move(messages));
}

void ChatRoomService::receiveMessages(QList<Message> messages)
{
    assertMainThread();
    ConsoleLog::write(QStringLiteral("Received %1 messages").arg(messages.size()));
    // Each snapshot carries the whole list, so the newest replaces the waiting one and nothing is
    // merged.
    m_pendingMessages = std::move(messages);
    // Lists arriving at 0, 100 and 250 ms give one publication at 550 ms, with the last list.
    // Lists that keep coming less than 300 ms apart keep putting it off.
    m_debounce->start(messageDebounce); // restarting drops the pending publication
}

void ChatRoomService::publishPendingMessages()
{
    setMessages(std::move(m_pendingMessages));
    // A moved-from list has no guaranteed content, so it is emptied explicitly.
    m_pendingMessages.clear();
}

bool ChatRoomService::participantsDiffer(const ChatRoom &room) const
{
    QStringList loaded;
    for (const User &user : m_participants)
        loaded.append(user.uid.value_or(QString()));
    // Both sides are sorted because order does not count: profiles loaded as b, a match a room
    // that lists a, b. A repeated id does count.
    return sorted(loaded) != sorted(room.participantIds);
}

void ChatRoomService::startParticipantLoad(const QStringList &participantIds)
{
    // Runs on by itself; it checks that the service still exists when the
    // profiles arrive.
    detached(fetchParticipants(participantIds), QStringLiteral("Loading the participants"));
}

QCoro::Task<> ChatRoomService::fetchParticipants(QStringList participantIds)
{
    assertMainThread();
    participantIds.removeAll(User::aiAssistant().uid.value_or(QString()));
    // Loads of more than ten ids take several queries, so an older load can
    // end after a newer one: only the newest publishes (and ends loading).
    const quint64 load = ++m_participantLoads;
    QPointer<ChatRoomService> self(this);
    // Tells a failed load from one that found nobody: none keeps the previous participants, an
    // empty list replaces them.
    std::optional<QList<User>> users;
    try {
        auto loading = UserService::fetchUsers(m_store, participantIds);
        users = co_await std::move(loading);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error fetching participants: ") + error.description());
    }
    // `self` is tested first because the counter lives in the service. If load 2 ends before load
    // 1, load 2 publishes; load 1 then finds 1 against 2 and leaves both the participants and the
    // loading flag alone.
    if (!self || load != m_participantLoads)
        co_return;
    if (users)
        setParticipants(std::move(*users));
    // Also reached when the newest load failed, so an error does not keep the view loading. It
    // follows setParticipants so that the profiles are in place when loading ends.
    setIsLoading(false);
}

// Reads the store afresh, since m_chatRoom may lag behind it. A failed read and a missing room
// both throw, which stops the calling write before it changes anything. No member is used after
// the wait.
QCoro::Task<ChatRoom> ChatRoomService::readRoomForWriting()
{
    auto reading = m_store.getDocument(StorePaths::chatRoom(m_chatId));
    const store::DocumentSnapshot snapshot = co_await std::move(reading);
    std::optional<ChatRoom> room = decodedRoom(snapshot);
    if (!room)
        throw ChatServiceError::roomUnavailable();
    co_return std::move(*room);
}

void ChatRoomService::removeListeners()
{
    assertMainThread();
    // The list is empty afterwards, so a second call, such as the destructor's after an explicit
    // one, does nothing.
    for (store::ListenerRegistration &registration : m_registrations)
        registration.remove();
    m_registrations.clear();
}

void ChatRoomService::setParticipants(QList<User> participants)
{
    if (assignIfChanged(m_participants, std::move(participants)))
        emit participantsChanged();
}

void ChatRoomService::setChatRoom(std::optional<ChatRoom> chatRoom)
{
    // Rooms are compared by their encoded form here, unlike the other setters, which leave the
    // comparison to assignIfChanged.
    if (sameRoom(chatRoom, m_chatRoom))
        return;
    m_chatRoom = std::move(chatRoom);
    emit chatRoomChanged();
}

void ChatRoomService::setIsLoading(bool isLoading)
{
    if (assignIfChanged(m_isLoading, isLoading))
        emit isLoadingChanged();
}

void ChatRoomService::setMessages(QList<Message> messages)
{
    // A burst that ends with the list already shown emits nothing.
    if (assignIfChanged(m_messages, std::move(messages)))
        emit messagesChanged();
}

} // namespace quorvel

#include "moc_ChatRoomService.cpp"
