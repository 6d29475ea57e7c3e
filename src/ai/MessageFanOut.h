#pragma once

#include "models/ChatRoom.h"
#include "models/Message.h"
#include "platform/store/Value.h"

#include <qcorotask.h>

namespace quorvel {

namespace store {
class DocumentStore;
}

// Stores a message of the AI assistant in a chat room of `store`: in one write batch,
// one copy per participant (in list order, the AI assistant skipped) at
// messages/<uid>/<chatId>/<message id>, each naming the signed-in user who
// asked ("requestedBy"), and the room's lastActivity (this
// device's time), messageCount (+1, atomically) and whoRead ([AI uid]).
// All or nothing: throws the store's AppError (the room's document missing
// included) and then nothing is written.
class MessageFanOut
{
public:
    static QCoro::Task<> commit(store::DocumentStore &store, Message message, ChatRoom chatRoom);
    // Each participant's copy of `message` as commit stores it (so that a
    // caller can tell beforehand whether it fits a document).
    static store::Map copyOf(const store::DocumentStore &store, const Message &message);
};

} // namespace quorvel
