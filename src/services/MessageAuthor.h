#pragma once

#include "models/Message.h"
#include "platform/store/Value.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// Who answers for a stored message: the one user who may change or delete
// it in every participant's copy and show it as a chat's latest message.
// That is its sender ("fromId"). The AI assistant answers for nothing: its
// messages belong to the user whose request they answer, named under
// "requestedBy", or, when they name nobody, to the room's creator (the
// first participant), whose recording the room's transcript and analyses are.
class MessageAuthor
{
public:
    static constexpr auto requesterKey = Message::requesterKey;

    // `participantIds` as stored for the message's room, creator first.
    static QString of(const store::Map &message, const QStringList &participantIds);
    static QString of(const Message &message, const QStringList &participantIds);

private:
    static QString answering(const QString &sender, const QString &requester, const QStringList &participantIds);
};

} // namespace quorvel
