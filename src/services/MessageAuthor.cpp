/*
 * Decides who answers for a message; the stored map and the Message are both reduced to a sender
 * and a requester, so one rule serves both.
 */
#include "MessageAuthor.h"

#include "StoredFields.h"
#include "models/User.h"

namespace quorvel {

QString MessageAuthor::of(const store::Map &message, const QStringList &participantIds)
{
    return answering(StoredFields::text(message, QStringLiteral("fromId")),
                     StoredFields::text(message, QLatin1String(requesterKey)), participantIds);
}

QString MessageAuthor::of(const Message &message, const QStringList &participantIds)
{
    return answering(message.fromId, message.requestedBy.value_or(QString()), participantIds);
}

QString MessageAuthor::answering(const QString &sender, const QString &requester, const QStringList &participantIds)
{
    if (sender != User::aiAssistant().uid.value_or(QString()))
        return sender;
    // value(0) gives an empty string when there are no participants, where at(0) would be out of
    // range.
    return requester.isEmpty() ? participantIds.value(0) : requester;
}

} // namespace quorvel
