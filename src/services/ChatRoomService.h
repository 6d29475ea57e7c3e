#pragma once

#include "models/ChatRoom.h"
#include "models/Message.h"
#include "models/User.h"
#include "platform/store/ListenerRegistration.h"
#include "platform/store/Timestamp.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <optional>
#include <vector>

namespace quorvel {

class ObjectStorage;
class UserService;

class ClockTimer;

namespace store {
class DocumentSnapshot;
class DocumentStore;
class QuerySnapshot;
} // namespace store

// The live view of one chat room: the room document chatrooms/<chatId>, the
// signed-in user's copies of its messages (messages/<uid>/<chatId>, oldest
// first) and the profiles of its participants (without the AI assistant),
// with the operations that write to them. One instance per chat id; main
// thread only. Destroying it removes its listeners, and nothing it started
// changes anything afterwards.
//
// Message lists are published 0.3 s (on the Environment's clock) after the
// last one arrived: a burst of snapshots gives one publication.
class ChatRoomService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString chatId READ chatId CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    static constexpr std::chrono::milliseconds messageDebounce{300};

    // Reads and writes, in `store`, the copies of the account `users` has
    // signed in, and deletes their media in `objects` (the storage that goes
    // with the store); all three outlive the service.
    ChatRoomService(QString chatId, UserService &users, store::DocumentStore &store, ObjectStorage &objects,
                    QObject *parent = nullptr);
    ~ChatRoomService() override;

    const QString &chatId() const { return m_chatId; }
    const QList<User> &participants() const { return m_participants; }
    const std::optional<ChatRoom> &chatRoom() const { return m_chatRoom; }
    bool isLoading() const { return m_isLoading; }
    const QList<Message> &messages() const { return m_messages; }
    // Registrations made by setupListeners and not yet removed.
    int listenerCount() const { return int(m_registrations.size()); }

    // Reads the room once, publishes it, starts the listeners and, when the
    // participants changed, loads them (without waiting). Never fails: a
    // failed read is logged.
    QCoro::Task<> loadChatRoom();
    // Registers the room listener and the message listener of the signed-in
    // user; each call adds two more.
    void setupListeners();
    // Publishes `messages` once no newer list arrived for messageDebounce.
    void receiveMessages(QList<Message> messages);
    // Loads the profiles of the ids (the AI assistant left out). Never
    // fails: a failure is logged and keeps the previous participants.
    QCoro::Task<> fetchParticipants(QStringList participantIds);
    void removeListeners();

    // Adds users to the room and gives each newly added user a copy of every
    // message, in one commit; then shares the chat's action items with each
    // given user who lacks them (a participant whose earlier share failed too).
    // Returns at once when nobody is signed in. Fails when the service has no
    // chat id, the room cannot be read or the signed-in user takes no part in it.
    QCoro::Task<> addParticipants(QStringList userIds);
    // Changes the text (marking it edited) or, given a star flag, only the
    // flag, in every participant's copy. Only the message's author may, as
    // the signed-in user's stored copy tells (of `message` only the id counts).
    QCoro::Task<> updateMessage(Message message, std::optional<QString> newText, std::optional<bool> isStared);
    // Deletes the message from every participant's copies and repairs the
    // room's counter, the user's starred copy and the latest message of
    // every participant, in one commit; then deletes the media object of a
    // media message, when it lies in the author's own folder of this chat's
    // media (never another participant's upload). Only the message's author
    // may. Who wrote it, its star and its media come from
    // `uid`'s stored copy, never from `message`, of which only the id counts.
    QCoro::Task<> deleteMessage(Message message, std::optional<QString> uid);
    // Sets the room's title and the signed-in user's transcript name.
    QCoro::Task<> renameChat(QString newTitle);
    QCoro::Task<> updateSummary(QString summary);

signals:
    void participantsChanged();
    void chatRoomChanged();
    void isLoadingChanged();
    void messagesChanged();

private:
    void setParticipants(QList<User> participants);
    void setChatRoom(std::optional<ChatRoom> chatRoom);
    void setIsLoading(bool isLoading);
    void setMessages(QList<Message> messages);

    void roomSnapshotArrived(const store::DocumentSnapshot &snapshot);
    void messagesSnapshotArrived(const store::QuerySnapshot &snapshot);
    bool participantsDiffer(const ChatRoom &room) const;
    void startParticipantLoad(const QStringList &participantIds);
    void publishPendingMessages();

    // The room as stored now, read for a write operation; fails when it
    // cannot be read.
    QCoro::Task<ChatRoom> readRoomForWriting();
    // Fails unless `uid` counts as the author of the stored message `copy`
    // in `room`.
    static void checkAuthor(const store::Map &copy, const ChatRoom &room, const QString &uid);
    // Deletes, in `objects`, the media object of the stored media message
    // `copy` of chat `chatId` when `author` (the message's) uploaded it;
    // failures are only logged.
    static QCoro::Task<> deleteMediaObject(ObjectStorage &objects, store::Map copy, QString chatId, QString author);

    const QString m_chatId;
    UserService &m_users;
    store::DocumentStore &m_store;
    ObjectStorage &m_objects;
    QList<User> m_participants;
    std::optional<ChatRoom> m_chatRoom;
    bool m_isLoading = true;
    QList<Message> m_messages;
    QList<Message> m_pendingMessages;
    ClockTimer *m_debounce;
    quint64 m_participantLoads = 0;
    std::vector<store::ListenerRegistration> m_registrations;
};

} // namespace quorvel
