#include "StoreAccessRules.h"

#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"

namespace quorvel {

namespace {

using store::Map;

bool is(const QString &segment, const char *name)
{
    return segment == QLatin1String(name);
}

QString stringField(const Map &data, const char *key)
{
    const auto it = data.find(QLatin1String(key));
    return it != data.end() && it->second.type() == store::Value::Type::String ? it->second.toString() : QString();
}

// The texts of an array field; empty when the field is absent or no array.
QStringList stringsOf(const Map *data, const char *key)
{
    QStringList strings;
    if (!data)
        return strings;
    const auto it = data->find(QLatin1String(key));
    if (it == data->end() || it->second.type() != store::Value::Type::Array)
        return strings;
    for (const store::Value &element : it->second.toArray()) {
        if (element.type() == store::Value::Type::String)
            strings.append(element.toString());
    }
    return strings;
}

QStringList participantIdsOf(const Map *room)
{
    return stringsOf(room, "participantIds");
}

// The participants of a chat room as the operation leaves it; none for a
// missing room or an id that is no valid document id.
QStringList participantsAfter(const store::DocumentLookup &documents, const QString &chatId)
{
    try {
        const std::optional<Map> room = documents.after(store::DocumentPath::fromString(StorePaths::chatRoom(chatId)));
        return participantIdsOf(room ? &*room : nullptr);
    } catch (const AppError &) {
        return {};
    }
}

bool containsAll(const QStringList &list, const QStringList &required)
{
    return std::all_of(required.begin(), required.end(), [&](const QString &id) { return list.contains(id); });
}

// Created with the creator first; changed only by a participant, keeping
// every participant and the creator in first place; never deleted.
bool canWriteRoom(const Map *before, const Map *after, const QString &uid)
{
    if (!after)
        return false;
    const QStringList afterIds = participantIdsOf(after);
    if (!before)
        return afterIds.value(0) == uid;
    const QStringList beforeIds = participantIdsOf(before);
    return beforeIds.contains(uid) && afterIds.value(0) == beforeIds.value(0) && containsAll(afterIds, beforeIds);
}

} // namespace

StoreAccessRules::StoreAccessRules()
    : m_aiAssistantUid(User::aiAssistant().uid.value_or(QString()))
{
}

bool StoreAccessRules::canRead(const store::DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                               const store::DocumentLookup &) const
{
    if (!uid)
        return false;
    const QStringList segments = path.toString().split(QLatin1Char('/'));
    const QString &top = segments[0];
    if (is(top, StorePaths::users))
        return segments.size() == 2 || segments[1] == *uid;
    if (is(top, StorePaths::chatRooms))
        return segments.size() == 2 && (!data || participantIdsOf(data).contains(*uid));
    if (is(top, StorePaths::messagesCollection) || is(top, StorePaths::staredMessages)
        || is(top, StorePaths::latestMessages))
        return segments[1] == *uid;
    return false;
}

bool StoreAccessRules::canWrite(const store::DocumentPath &path, const Map *before, const Map *after,
                                const std::optional<QString> &uid, const store::DocumentLookup &documents) const
{
    if (!uid)
        return false;
    const QStringList segments = path.toString().split(QLatin1Char('/'));
    const QString &top = segments[0];
    const bool ownedByUser = segments[1] == *uid;
    const bool isTopDocument = segments.size() == 2;
    if (is(top, StorePaths::users)) {
        const bool isActionItem = segments.size() == 4 && is(segments[2], StorePaths::actionItemsCollection);
        return ownedByUser
               || (isActionItem && canShareActionItem(segments[1], segments[3], before, after, *uid, documents));
    }
    if (is(top, StorePaths::chatRooms))
        return isTopDocument && canWriteRoom(before, after, *uid);
    if (is(top, StorePaths::messagesCollection)) {
        if (isTopDocument)
            return ownedByUser;
        return segments.size() == 4 && canWriteMessageCopy(segments, before, after, *uid, documents);
    }
    if (is(top, StorePaths::latestMessages)) {
        if (isTopDocument)
            return ownedByUser;
        return segments.size() == 4 && is(segments[2], StorePaths::latestMessagesCollection)
               && (ownedByUser || containsAll(participantsAfter(documents, segments[3]), {*uid, segments[1]}));
    }
    if (is(top, StorePaths::staredMessages))
        return ownedByUser
               && (isTopDocument || (segments.size() == 4 && is(segments[2], StorePaths::staredMessagesCollection)));
    return false;
}

bool StoreAccessRules::canWriteMessageCopy(const QStringList &path, const Map *before, const Map *after,
                                           const QString &uid, const store::DocumentLookup &documents) const
{
    const QString &holder = path[1];
    // Holders may always remove their own copies, e.g. with their account.
    if (!after && holder == uid)
        return true;
    const QStringList participants = participantsAfter(documents, path[2]);
    if (!containsAll(participants, {uid, holder}))
        return false;
    if (!before) // deleting a copy that is not there changes nothing
        return !after || namesATrueSender(path, *after, uid, documents);
    // Another participant's copy of an existing message only by its author;
    // and no change ever gives a message another sender.
    const bool mayChange = holder == uid || authorOf(*before, participants) == uid;
    return mayChange && (!after || stringField(*after, "fromId") == stringField(*before, "fromId"));
}

// A new copy names its writer or the AI assistant as sender, or it passes on,
// to another participant, a message the writer holds from that same sender
// (as sharing a chat with a newly added participant does).
bool StoreAccessRules::namesATrueSender(const QStringList &path, const Map &copy, const QString &uid,
                                        const store::DocumentLookup &documents) const
{
    const QString sender = stringField(copy, "fromId");
    if (sender == uid || sender == m_aiAssistantUid)
        return true;
    if (path[1] == uid)
        return false;
    try {
        const std::optional<Map> writersCopy =
            documents.after(store::DocumentPath::fromString(StorePaths::message(uid, path[2], path[3])));
        return writersCopy && stringField(*writersCopy, "fromId") == sender;
    } catch (const AppError &) {
        return false;
    }
}

bool StoreAccessRules::canShareActionItem(const QString &holder, const QString &itemId, const Map *before,
                                          const Map *after, const QString &uid,
                                          const store::DocumentLookup &documents) const
{
    // Only a copy of an item of a chat both users take part in, shared
    // between the two, and replacing only a copy already shared with the writer.
    if (!after || stringField(*after, "id") != itemId)
        return false;
    if (!containsAll(stringsOf(after, "sharedWith"), {uid, holder}))
        return false;
    if (before && !stringsOf(before, "sharedWith").contains(uid))
        return false;
    return containsAll(participantsAfter(documents, stringField(*after, "chatId")), {uid, holder});
}

QString StoreAccessRules::authorOf(const Map &message, const QStringList &participantIds) const
{
    const QString sender = stringField(message, "fromId");
    return sender == m_aiAssistantUid ? participantIds.value(0) : sender;
}

void installAccessRules(store::DocumentStore &store)
{
    store.setAccessRules(std::make_shared<StoreAccessRules>());
}

} // namespace quorvel
