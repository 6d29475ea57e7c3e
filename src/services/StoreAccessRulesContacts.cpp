// StoreAccessRules: contact requests, accepted contacts and the e-mail directory.

#include "StoreAccessRules.h"

#include "EmailDirectory.h"
#include "StoredFields.h"
#include "models/StorePaths.h"
#include "platform/system/AppError.h"

namespace quorvel {

namespace {

using store::Map;

const QString statusKey = QStringLiteral("status");
const QString pendingStatus = QStringLiteral("pending");
const QString uidKey = QStringLiteral("uid");

// The document at `path` before or after the commit; none when it is absent
// or the path names no document.
std::optional<Map> lookUp(const QString &path, const store::DocumentLookup &documents, bool afterCommit)
{
    try {
        const store::DocumentPath document = store::DocumentPath::fromString(path);
        return afterCommit ? documents.after(document) : documents.before(document);
    } catch (const AppError &) {
        return std::nullopt;
    }
}

Map profileAfter(const QString &uid, const store::DocumentLookup &documents)
{
    return lookUp(StorePaths::user(uid), documents, true).value_or(Map());
}

QString statusOf(const QString &requestPath, const store::DocumentLookup &documents, bool afterCommit)
{
    return StoredFields::text(lookUp(requestPath, documents, afterCommit).value_or(Map()), statusKey);
}

bool sameText(const Map &a, const QString &aKey, const Map &b, const QString &bKey)
{
    return StoredFields::text(a, aKey) == StoredFields::text(b, bKey);
}

// Nothing but the status differs: the one answering a request never changes
// who it is from.
bool changesOnlyStatus(const Map &before, const Map &after)
{
    for (const Map *document : {&before, &after}) {
        for (const auto &[key, value] : *document) {
            if (key != statusKey && !StoredFields::same(before, after, key))
                return false;
        }
    }
    return true;
}

// A recipient answers a pending request once: accepted or declined, never
// back to pending (which would let a declined asker in by a later accept).
bool isAnswer(const Map &before, const Map &after)
{
    const QString answer = StoredFields::text(after, statusKey);
    return StoredFields::text(before, statusKey) == pendingStatus
        && (answer == QStringLiteral("accepted") || answer == QStringLiteral("declined"))
        && changesOnlyStatus(before, after);
}

} // namespace

// A pending request in the writer's own name, made from their profile as it
// stands after the commit, with the address they sign in with: a profile
// rewritten in the same commit lends no one else's address.
bool StoreAccessRules::isRequestOf(const Map &request, const QString &uid, const store::DocumentLookup &documents) const
{
    const Map profile = profileAfter(uid, documents);
    return StoredFields::text(request, QStringLiteral("fromId")) == uid
        && StoredFields::text(request, QStringLiteral("id")) == uid
        && StoredFields::text(request, statusKey) == pendingStatus
        && sameText(request, QStringLiteral("fromEmail"), profile, QStringLiteral("email"))
        && isSignInAddress(StoredFields::text(request, QStringLiteral("fromEmail")), uid)
        && sameText(request, QStringLiteral("fromName"), profile, QStringLiteral("fullName"))
        && sameText(request, QStringLiteral("fromProfileImageUrl"), profile, QStringLiteral("profileImageUrl"));
}

// The recipient only answers (once) or removes requests they received;
// nobody asks themselves. A sender asks once: again only after a decline,
// and never someone already in their contacts.
bool StoreAccessRules::canWriteContactRequest(const QStringList &path, const Map *before, const Map *after,
                                              const QString &uid, const store::DocumentLookup &documents) const
{
    const QString &recipient = path[1];
    const QString &sender = path[3];
    if (recipient == uid)
        return sender != uid && before && (!after || isAnswer(*before, *after));
    if (sender != uid || !after || !isRequestOf(*after, uid, documents))
        return false;
    const bool asksAfresh = !before || StoredFields::text(*before, statusKey) == QStringLiteral("declined");
    return asksAfresh && !lookUp(StorePaths::contact(uid, recipient), documents, false);
}

// Accepting: in the commit that turns the owner's pending request to the
// writer into an accepted one, the writer puts themselves, as their profile
// says and with the address they sign in with, into the owner's contacts.
bool StoreAccessRules::canWriteAcceptedContact(const QStringList &path, const Map *after, const QString &uid,
                                               const store::DocumentLookup &documents) const
{
    const QString &owner = path[1];
    if (path[3] != uid || !after)
        return false;
    const Map profile = profileAfter(uid, documents);
    return acceptsRequest(uid, owner, documents) && StoredFields::text(*after, uidKey) == uid
        && sameText(*after, QStringLiteral("email"), profile, QStringLiteral("email"))
        && isSignInAddress(StoredFields::text(*after, QStringLiteral("email")), uid)
        && sameText(*after, QStringLiteral("fullName"), profile, QStringLiteral("fullName"));
}

// The owner lists someone only in the commit that accepts their request, so
// nobody is made a contact (and added to rooms) without having asked.
bool StoreAccessRules::canWriteOwnContact(const QStringList &path, const Map *after,
                                          const store::DocumentLookup &documents)
{
    return !after || acceptsRequest(path[1], path[3], documents);
}

bool StoreAccessRules::acceptsRequest(const QString &recipient, const QString &sender,
                                      const store::DocumentLookup &documents)
{
    const QString request = StorePaths::contactRequest(recipient, sender);
    return statusOf(request, documents, false) == pendingStatus
        && statusOf(request, documents, true) == QStringLiteral("accepted");
}

// An account writes only the entry of the address it signs in with, naming
// itself (so nobody claims an address before its owner signs up, and the
// owner takes back an entry claimed earlier); of any other entry it only
// removes one that names it.
bool StoreAccessRules::canWriteDirectoryEntry(const QString &key, const Map *before, const Map *after,
                                              const QString &uid) const
{
    const std::optional<QString> own = m_signInAddress ? m_signInAddress(uid) : std::nullopt;
    if (own && key == EmailDirectory::key(*own))
        return !after || StoredFields::text(*after, uidKey) == uid;
    return !after && before && StoredFields::text(*before, uidKey) == uid;
}

bool StoreAccessRules::listsAsContact(const QString &owner, const QString &uid, const store::DocumentLookup &documents)
{
    try {
        return documents.before(store::DocumentPath::fromString(StorePaths::contact(owner, uid))).has_value();
    } catch (const AppError &) {
        return false; // an id that is no valid path segment names nobody's contact
    }
}

bool StoreAccessRules::asksForAnswer(const QString &owner, const QString &uid, const store::DocumentLookup &documents)
{
    return statusOf(StorePaths::contactRequest(uid, owner), documents, false) == pendingStatus;
}

} // namespace quorvel
