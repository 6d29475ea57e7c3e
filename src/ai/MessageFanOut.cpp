/*
 * Writes an assistant message to a room and its participants through a single batch. commit builds
 * the shared copy with copyOf, queues one document per participant other than the assistant and
 * the room update, then commits them together; copyOf itself writes nothing.
 */
#include "MessageFanOut.h"

#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"

namespace quorvel {

store::Map MessageFanOut::copyOf(const store::DocumentStore &store, const Message &message)
{
    store::Map copy = message.encode();
    // Only the user who asked may store the assistant's answer in the room.
    if (const std::optional<QString> requester = store.signedInUid())
        copy.insert_or_assign(QString::fromLatin1(Message::requesterKey), *requester);
    return copy;
}

QCoro::Task<> MessageFanOut::commit(store::DocumentStore &store, Message message, ChatRoom chatRoom)
{
    const QString aiUid = *User::aiAssistant().uid;
    store::WriteBatch batch = store.batch();
    const store::Map copy = copyOf(store, message);
    // For participants [a, AI, b] this queues two copies; the room update below makes three
    // writes.
    for (const QString &uid : chatRoom.participantIds) {
        if (uid != aiUid)
            batch.setDocument(StorePaths::message(uid, chatRoom.id, message.id), copy);
    }
    const store::Timestamp now = store::Timestamp::deviceNow();
    // whoRead is replaced, not extended, so earlier readers drop out of it.
    batch.updateDocument(StorePaths::chatRoom(chatRoom.id),
                         {{QStringLiteral("lastActivity"), now}, {QStringLiteral("whoRead"), store::Array{aiUid}}},
                         {store::FieldTransform::increment(QStringLiteral("messageCount"), qint64(1))});
    auto committing = batch.commit();
    co_await std::move(committing);
}

} // namespace quorvel
