// StoreAccessRules: message copies and latest messages.

#include "StoreAccessRules.h"

#include "MessageAuthor.h"
#include "StoredFields.h"
#include "models/StorePaths.h"

#include <algorithm>

namespace quorvel {

namespace {

using store::Map;

// What says who a message is from: no change ever alters it.
const QStringList identityFields{QStringLiteral("fromId"), QStringLiteral("isAI"),
                                 QLatin1String(MessageAuthor::requesterKey)};
// What a holder may change in their copy of someone else's message: their
// own marks, and the recording's name, which follows the room's title (a
// participant may give a room without one its title).
const QStringList holdersFields{QStringLiteral("isStared"), QStringLiteral("isRead"),
                                QStringLiteral("recordingFileName")};

} // namespace

bool StoreAccessRules::canWriteMessageCopy(const QStringList &path, const Map *before, const Map *after,
                                           const QString &uid, const store::DocumentLookup &documents) const
{
    const QString &holder = path[1];
    const QString &chatId = path[2];
    const QString &messageId = path[3];
    // Holders may always remove their own copies, e.g. with their account.
    if (!after && holder == uid)
        return true;
    const Participants chat = participantsOf(chatId, documents);
    if (!writesFor(chat, uid, holder))
        return false;
    if (!before) { // deleting a copy that is not there changes nothing
        return !after || isOwnMessage(*after, uid, chat.before)
            || isWritersCopy(*after, chatId, messageId, uid, documents);
    }
    const bool isAuthor = MessageAuthor::of(*before, chat.before) == uid;
    if (!after)
        return isAuthor;
    if (!StoredFields::sameAll(*before, *after, identityFields))
        return false;
    return isAuthor || (holder == uid && StoredFields::sameAllBut(*before, *after, holdersFields));
}

// Another participant's latest message is set to the writer's own message,
// or, by the author of the one it shows (as deleting it does), to the message
// before it exactly as the writer holds it; it is removed only by the author
// of the one it shows.
bool StoreAccessRules::canWriteLatestMessage(const QStringList &path, const Map *before, const Map *after,
                                             const QString &uid, const store::DocumentLookup &documents) const
{
    const QString &holder = path[1];
    const QString &chatId = path[3];
    if (holder == uid)
        return true;
    const Participants chat = participantsOf(chatId, documents);
    if (!writesFor(chat, uid, holder))
        return false;
    const bool replacesOwnOrNothing = !before || MessageAuthor::of(*before, chat.before) == uid;
    if (!after)
        return replacesOwnOrNothing;
    if (isOwnMessage(*after, uid, chat.before))
        return true;
    return replacesOwnOrNothing
        && isWritersCopy(*after, chatId, StoredFields::text(*after, QStringLiteral("id")), uid, documents);
}

bool StoreAccessRules::isOwnMessage(const Map &message, const QString &uid, const QStringList &participantIds) const
{
    const bool fromAssistant = StoredFields::text(message, QStringLiteral("fromId")) == m_aiAssistantUid;
    return StoredFields::flag(message, QStringLiteral("isAI")) == fromAssistant
        && MessageAuthor::of(message, participantIds) == uid;
}

bool StoreAccessRules::isWritersCopy(const Map &message, const QString &chatId, const QString &messageId,
                                     const QString &uid, const store::DocumentLookup &documents)
{
    try {
        const std::optional<Map> writers =
            documents.before(store::DocumentPath::fromString(StorePaths::message(uid, chatId, messageId)));
        return writers && store::Value::identical(*writers, message);
    } catch (const AppError &) {
        return false;
    }
}

} // namespace quorvel
