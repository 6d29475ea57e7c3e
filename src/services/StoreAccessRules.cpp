#include "StoreAccessRules.h"

#include "EmailDirectory.h"
#include "StoredFields.h"
#include "models/ChatRoom.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/auth/AccountDatabase.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/ConsoleLog.h"

#include <QSet>

#include <algorithm>

namespace quorvel {

namespace {

using store::Map;

const QString participantIdsKey = QStringLiteral("participantIds");
const QString sharedWithKey = QStringLiteral("sharedWith");
// What a participant who did not create a room writes to it: the traces of
// their messages, those they add, and where their library files the room.
// Everything else is the creator's.
const QStringList participantsFields{QStringLiteral("lastActivity"), QStringLiteral("messageCount"),
                                     QStringLiteral("whoRead"),      participantIdsKey,
                                     QStringLiteral("taskId"),       QStringLiteral("termId"),
                                     QStringLiteral("courseId"),     QStringLiteral("updatedAt")};
// What the room's creator says of their recording: a participant gives it
// only where none is stored yet (their window's summary and title), never
// replaces it.
const QStringList ownersWords{QStringLiteral("chatTitle"), QStringLiteral("summary")};

bool is(const QString &segment, const char *name)
{
    return segment == QLatin1String(name);
}

bool containsAll(const QStringList &list, const QStringList &required)
{
    return std::all_of(required.begin(), required.end(), [&](const QString &id) { return list.contains(id); });
}

// A participant's change of the room: their own fields, and the creator's
// words only where none were stored.
bool isParticipantsChange(const Map &before, const Map &after)
{
    QStringList changeable = participantsFields;
    for (const QString &key : ownersWords) {
        if (StoredFields::text(before, key).isEmpty())
            changeable.append(key);
    }
    return StoredFields::sameAllBut(before, after, changeable);
}

// No write leaves a value the app could not read back in a field it reads
// (one already there is no reason to refuse other changes).
bool keepsRoomReadable(const Map *before, const Map &after)
{
    const QStringList unreadable = ChatRoom::unreadableKeys(after);
    return std::all_of(unreadable.begin(), unreadable.end(),
                       [&](const QString &key) { return before && StoredFields::same(*before, after, key); });
}

} // namespace

StoreAccessRules::StoreAccessRules(SignInAddress signInAddress)
    : m_aiAssistantUid(User::aiAssistant().uid.value_or(QString()))
    , m_signInAddress(std::move(signInAddress))
{
}

// Entries are looked up by the key of an address the asker already knows;
// listing them would name every account (a key is an address's plain hash).
bool StoreAccessRules::canList(const store::DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                               const store::DocumentLookup &documents) const
{
    return path.collection().toString() != QLatin1String(StorePaths::emailDirectory)
        && canRead(path, data, uid, documents);
}

bool StoreAccessRules::isSignInAddress(const QString &address, const QString &uid) const
{
    const std::optional<QString> own = m_signInAddress ? m_signInAddress(uid) : std::nullopt;
    return EmailDirectory::normalised(address) == EmailDirectory::normalised(own.value_or(QString()));
}

bool StoreAccessRules::canRead(const store::DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                               const store::DocumentLookup &documents) const
{
    if (!uid)
        return false;
    const QStringList segments = path.toString().split(QLatin1Char('/'));
    const QString &top = segments[0];
    if (is(top, StorePaths::users)) {
        if (segments.size() == 2)
            return canReadProfile(segments[1], *uid, documents);
        // A sender sees the request they made, so as not to ask twice.
        const bool isOwnRequest =
            segments.size() == 4 && is(segments[2], StorePaths::contactRequestsCollection) && segments[3] == *uid;
        return segments[1] == *uid || isOwnRequest;
    }
    if (is(top, StorePaths::emailDirectory))
        return segments.size() == 2;
    if (is(top, StorePaths::chatRooms))
        return segments.size() == 2 && (!data || StoredFields::texts(data, participantIdsKey).contains(*uid));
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
        const bool inCollection = segments.size() == 4;
        if (inCollection && is(segments[2], StorePaths::contactRequestsCollection))
            return canWriteContactRequest(segments, before, after, *uid, documents);
        const bool isContact = inCollection && is(segments[2], StorePaths::contactsCollection);
        if (ownedByUser && segments.size() == 2)
            return !after || isSignInAddress(StoredFields::text(*after, QStringLiteral("email")), *uid);
        if (ownedByUser)
            return !isContact || canWriteOwnContact(segments, after, documents);
        if (inCollection && is(segments[2], StorePaths::actionItemsCollection))
            return canShareActionItem(segments[1], segments[3], before, after, *uid, documents);
        return isContact && canWriteAcceptedContact(segments, after, *uid, documents);
    }
    if (is(top, StorePaths::emailDirectory))
        return isTopDocument && canWriteDirectoryEntry(segments[1], before, after, *uid);
    if (is(top, StorePaths::chatRooms))
        return isTopDocument && canWriteRoom(before, after, *uid, documents);
    if (is(top, StorePaths::messagesCollection)) {
        if (isTopDocument)
            return ownedByUser;
        return segments.size() == 4 && canWriteMessageCopy(segments, before, after, *uid, documents);
    }
    if (is(top, StorePaths::latestMessages)) {
        if (isTopDocument)
            return ownedByUser;
        return segments.size() == 4 && is(segments[2], StorePaths::latestMessagesCollection)
            && canWriteLatestMessage(segments, before, after, *uid, documents);
    }
    if (is(top, StorePaths::staredMessages))
        return ownedByUser
            && (isTopDocument || (segments.size() == 4 && is(segments[2], StorePaths::staredMessagesCollection)));
    return false;
}

StoreAccessRules::Participants StoreAccessRules::participantsOf(const QString &chatId,
                                                                const store::DocumentLookup &documents)
{
    try {
        const store::DocumentPath room = store::DocumentPath::fromString(StorePaths::chatRoom(chatId));
        const std::optional<Map> before = documents.before(room);
        const std::optional<Map> after = documents.after(room);
        return {StoredFields::texts(before ? &*before : nullptr, participantIdsKey),
                StoredFields::texts(after ? &*after : nullptr, participantIdsKey)};
    } catch (const AppError &) {
        return {};
    }
}

bool StoreAccessRules::writesFor(const Participants &chat, const QString &uid, const QString &holder)
{
    return chat.before.contains(uid) && chat.after.contains(holder);
}

// The owner; whoever shares a chat room with them; whoever the owner lists
// among their contacts; and whoever the owner asked to become a contact,
// until they answer. Being listed in someone else's contacts gives nothing:
// that list is its holder's to write, about anyone.
bool StoreAccessRules::canReadProfile(const QString &owner, const QString &uid, const store::DocumentLookup &documents)
{
    if (owner == uid || listsAsContact(owner, uid, documents) || asksForAnswer(owner, uid, documents))
        return true;
    try {
        const store::Query roomsOfReader =
            store::Query(QLatin1String(StorePaths::chatRooms)).whereArrayContains(participantIdsKey, uid);
        for (const store::DocumentSnapshot &room : documents.queryBefore(roomsOfReader)) {
            if (StoredFields::texts(&room.data(), participantIdsKey).contains(owner))
                return true;
        }
    } catch (const AppError &) {
        // An id that is no valid path segment shares no room.
    }
    return false;
}

// A new room names its creator first and, beside them, at most the AI
// assistant: nobody is put into a room (and its recording into their
// library) by someone who was not already in it. A change is a
// participant's, keeps every participant and the creator in first place,
// and adds only the AI assistant and people the writer listed among their
// contacts before the commit: nobody fills a stranger's library. Other
// participants than the creator change only the fields they write as
// participants: the creator's recording with the room's id is bound to it
// (and its transcript written there), and the creator's library shows its
// date, file name, title and summary as the creator's own; a participant
// gives a title or summary only where none is stored. Nobody is listed
// twice; no value the app cannot read is written into a field it reads;
// rooms are never deleted.
bool StoreAccessRules::canWriteRoom(const Map *before, const Map *after, const QString &uid,
                                    const store::DocumentLookup &documents) const
{
    if (!after || !keepsRoomReadable(before, *after))
        return false;
    const QStringList afterIds = StoredFields::texts(after, participantIdsKey);
    if (QSet<QString>(afterIds.begin(), afterIds.end()).size() != afterIds.size())
        return false;
    if (!before) {
        const QStringList others = afterIds.mid(1);
        return afterIds.value(0) == uid
            && std::all_of(others.begin(), others.end(), [this](const QString &id) { return id == m_aiAssistantUid; });
    }
    const QStringList beforeIds = StoredFields::texts(before, participantIdsKey);
    const QString creator = beforeIds.value(0);
    const auto mayBeAdded = [&](const QString &id) {
        return beforeIds.contains(id) || id == m_aiAssistantUid || listsAsContact(uid, id, documents);
    };
    return beforeIds.contains(uid) && afterIds.value(0) == creator && containsAll(afterIds, beforeIds)
        && (uid == creator || isParticipantsChange(*before, *after))
        && std::all_of(afterIds.begin(), afterIds.end(), mayBeAdded);
}

// A copy is created, never written over: the recipient's copy is theirs
// from then on, and nobody else changes, completes or removes it. It is a
// copy of an item the writer holds after the commit (saying in every field
// but its holders what the writer's own says), of a chat both take part in (the writer already
// before the commit), and names both as holders.
bool StoreAccessRules::canShareActionItem(const QString &holder, const QString &itemId, const Map *before,
                                          const Map *after, const QString &uid, const store::DocumentLookup &documents)
{
    const auto writersOwn = [&](bool afterTheCommit) {
        const store::DocumentPath own = store::DocumentPath::fromString(StorePaths::actionItem(uid, itemId));
        return afterTheCommit ? documents.after(own) : documents.before(own);
    };
    // A share that finds a copy of its own there (an older share, the
    // sharer's other computer) leaves it as it is: that copy counts as held,
    // in the commit that names its holder in the sharer's own item.
    if (before) {
        const std::optional<Map> ownBefore = writersOwn(false);
        const std::optional<Map> ownAfter = writersOwn(true);
        return after && store::Value::identical(*before, *after)
            && StoredFields::texts(before, sharedWithKey).contains(uid) && ownAfter
            && StoredFields::texts(&*ownAfter, sharedWithKey).contains(holder)
            && !(ownBefore && StoredFields::texts(&*ownBefore, sharedWithKey).contains(holder));
    }
    if (!after || StoredFields::text(*after, QStringLiteral("id")) != itemId)
        return false;
    if (!containsAll(StoredFields::texts(after, sharedWithKey), {uid, holder}))
        return false;
    // Every field but the holders says what the sharer's own item says:
    // nobody puts words, dates, a creator, a tick or a recording's title
    // into another's list that their own item does not have.
    const std::optional<Map> ownAfter = writersOwn(true);
    if (!ownAfter || !StoredFields::sameAllBut(*ownAfter, *after, {sharedWithKey}))
        return false;
    return writesFor(participantsOf(StoredFields::text(*after, QStringLiteral("chatId")), documents), uid, holder);
}

void installAccessRules(store::DocumentStore &store)
{
    auto accounts = std::make_shared<AccountDatabase>(store.databasePath());
    try {
        // Opened here, not at the first rule that asks: that runs inside the
        // store's write transaction, which the accounts' first opening (a
        // write of its own) would wait for.
        accounts->open();
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("The accounts cannot be read for the access rules: ") + error.description());
    }
    store.setAccessRules(std::make_shared<StoreAccessRules>([accounts](const QString &uid) -> std::optional<QString> {
        try {
            const std::optional<AccountRecord> account = accounts->findByUid(uid);
            return account ? std::optional(account->email) : std::nullopt;
        } catch (const AppError &) {
            return std::nullopt; // an address that cannot be read is nobody's
        }
    }));
}

} // namespace quorvel
