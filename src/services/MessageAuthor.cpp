#include "MessageAuthor.h"

#include "StoredFields.h"
#include "models/User.h"

namespace quorvel {

QString MessageAuthor::of(const store::Map &message, const QStringList &participantIds)
{
    const QString sender = StoredFields::text(message, QStringLiteral("fromId"));
    if (sender != User::aiAssistant().uid.value_or(QString()))
        return sender;
    const QString requester = StoredFields::text(message, QLatin1String(requesterKey));
    return requester.isEmpty() ? participantIds.value(0) : requester;
}

} // namespace quorvel
