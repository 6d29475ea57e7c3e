/*
 * Keeps one account's action items in memory, newest first, and writes changes to the store. The
 * list starts from the cache; each listener snapshot then replaces both list and cache, while
 * toggling and deleting wait for the store before they touch the list. The save, share and fetch
 * operations instead take a store and an authentication client, and work for the user signed in
 * there. Sharing writes each holder a copy under the holder's own uid, and the sharedWith list of
 * the sharer's copy records who has been given one.
 */
#include "ActionItemService.h"

#include "ActionItemError.h"
#include "models/StorePaths.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"

#include <QPointer>
#include <QTimeZone>

namespace quorvel {

namespace {

// The uid of the authentication client's signed-in user, read anew by every
// operation; throws noCurrentUser without one.
QString signedInUid(const AuthClient &auth)
{
    const std::optional<AuthUser> &account = auth.currentUser();
    if (!account)
        throw ActionItemError::noCurrentUser();
    return account->uid;
}

// Shared by the listener and the one-off fetch, so both deliver items in the same order.
store::Query itemsQuery(const QString &uid)
{
    return store::Query(StorePaths::actionItems(uid))
        .orderBy(QStringLiteral("createdAt"), store::Query::Direction::Descending);
}

// The listener logs the documents it cannot decode; the fetch for a chat skips them without a
// word.
enum class DecodeFailures { logged, silent };

// The documents that decode, in query order.
QList<ActionItem> decodedItems(const store::QuerySnapshot &snapshot, DecodeFailures failures)
{
    QList<ActionItem> items;
    for (const store::DocumentSnapshot &document : snapshot.documents()) {
        // Caught per document, so that one unreadable item is left out instead of costing the
        // whole list.
        try {
            items.append(ActionItem::decode(document.data()));
        } catch (const AppError &error) {
            if (failures == DecodeFailures::logged)
                ConsoleLog::write(QStringLiteral("ActionItemService: Error decoding action item: ")
                                  + error.description());
        }
    }
    return items;
}

// Logs each failure but keeps only the first, which shareItems throws once it has tried all items.
void noteSharingFailure(std::optional<AppError> &firstFailure, const AppError &error)
{
    ConsoleLog::write(QStringLiteral("ActionItemService: Error sharing action items: ") + error.description());
    if (!firstFailure)
        firstFailure = error;
}

void addOnce(QStringList &list, const QString &uid)
{
    if (!list.contains(uid))
        list.append(uid);
}

// The item as `holder` keeps it: shared with the holder and the sharer.
ActionItem copyFor(const ActionItem &item, const QString &holder, const QString &sharer)
{
    // For a sharedWith of {A}, holder B and sharer A, the copy says {A, B}: B is added and A is
    // already there.
    ActionItem copy = item;
    addOnce(copy.sharedWith, holder);
    addOnce(copy.sharedWith, sharer);
    return copy;
}

QDateTime now()
{
    return Environment::current().clock().nowDateTime();
}

// The item marked done now by `uid`, or pending again without those marks.
ActionItem toggled(const ActionItem &item, const QString &uid)
{
    ActionItem changed = item;
    changed.isCompleted = !item.isCompleted;
    changed.updatedAt = now();
    // Cleared in both directions, so that reopening leaves no old marks; completing sets them
    // again, with the same clock reading as updatedAt.
    changed.completedAt.reset();
    changed.completedBy.reset();
    if (changed.isCompleted) {
        changed.completedAt = changed.updatedAt;
        changed.completedBy = uid;
    }
    return changed;
}

bool isDueToday(const ActionItem &item)
{
    // Both moments are moved to the system's time zone before their dates are compared: at UTC+2,
    // an item due at 23:00 UTC on the 4th belongs to the 5th. Completed items count as well.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return item.dueDate && item.dueDate->toTimeZone(zone).date() == now().toTimeZone(zone).date();
}

// Compares moments, not days: at 10:00, an open item due at 09:00 the same day is both overdue and
// due today.
bool isOverdue(const ActionItem &item)
{
    return item.dueDate && !item.isCompleted && *item.dueDate < now();
}

bool selects(ActionItemFilter filter, const ActionItem &item)
{
    switch (filter) {
    case ActionItemFilter::all:
        return true;
    case ActionItemFilter::pending:
        return !item.isCompleted;
    case ActionItemFilter::completed:
        return item.isCompleted;
    case ActionItemFilter::overdue:
        return isOverdue(item);
    case ActionItemFilter::dueToday:
        return isDueToday(item);
    }
    // Reached only by a value that none of the cases names; it selects nothing.
    return false;
}

} // namespace

ActionItemService::ActionItemService(QString uid, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_uid(std::move(uid))
    , m_store(store)
{
    loadCachedItems();
}

ActionItemService::~ActionItemService()
{
    m_listenerRegistration.remove();
}

// Removes the cache only if it was written for `uid`, so forgetting one account leaves another's
// cache in place.
void ActionItemService::forgetCache(const QString &uid)
{
    Preferences &preferences = Environment::current().preferences();
    if (preferences.stringValue(QString::fromLatin1(cacheOwnerKey)) != uid)
        return;
    preferences.remove(QString::fromLatin1(cacheKey));
    preferences.remove(QString::fromLatin1(cacheOwnerKey));
}

// The cache is one per installation: it names the account it was written
// for, and another account never shows it, not even for a moment.
void ActionItemService::loadCachedItems()
{
    Preferences &preferences = Environment::current().preferences();
    if (preferences.stringValue(QString::fromLatin1(cacheOwnerKey)) != m_uid)
        return;
    const std::optional<QByteArray> cached = preferences.dataValue(QString::fromLatin1(cacheKey));
    if (!cached)
        return;
    try {
        // A decoding error is thrown before the list is set, so the list stays empty until a
        // snapshot arrives.
        setActionItems(ActionItem::decodeJsonArray(*cached));
    } catch (const AppError &) {
        // An unreadable cache only costs the quick first view.
    }
}

void ActionItemService::saveToCache() const
{
    Preferences &preferences = Environment::current().preferences();
    preferences.setValue(QString::fromLatin1(cacheKey), QString::fromUtf8(ActionItem::encodeJsonArray(m_actionItems)));
    preferences.setValue(QString::fromLatin1(cacheOwnerKey), m_uid);
}

// Cached items, snapshots and local edits all come through here, so actionItemsChanged goes out
// only when assignIfChanged reports a difference.
void ActionItemService::setActionItems(QList<ActionItem> items)
{
    assertMainThread();
    if (assignIfChanged(m_actionItems, std::move(items)))
        emit actionItemsChanged();
}

void ActionItemService::startListening()
{
    assertMainThread();
    // Calling this again replaces the earlier listener instead of adding a second one.
    m_listenerRegistration.remove();
    // The callbacks hold a guarded pointer, so a call that comes after the service is destroyed
    // does nothing.
    const QPointer<ActionItemService> self(this);
    m_listenerRegistration = m_store.addSnapshotListener(
        itemsQuery(m_uid),
        [self](const store::QuerySnapshot &snapshot) {
            if (self)
                self->snapshotArrived(snapshot);
        },
        [self](const AppError &error) {
            if (self)
                self->listenFailed(error);
        });
}

void ActionItemService::snapshotArrived(const store::QuerySnapshot &snapshot)
{
    setActionItems(decodedItems(snapshot, DecodeFailures::logged));
    // Must follow setActionItems, since it encodes the member list and not the snapshot.
    saveToCache();
}

// Leaves the list alone, so the items already shown stay in view beside the error.
void ActionItemService::listenFailed(const AppError &error)
{
    ConsoleLog::write(QStringLiteral("ActionItemService: Error fetching action items: ") + error.description());
    m_error = error;
    emit errorChanged();
}

QCoro::Task<> ActionItemService::saveActionItems(store::DocumentStore &store, const AuthClient &auth,
                                                 QList<ActionItem> items)
{
    const QString uid = signedInUid(auth);
    if (items.isEmpty())
        co_return;
    // The own copies name only their holder until the others' copies are
    // written: a holder whose copy failed is still owed it by the next share.
    store::WriteBatch batch = store.batch();
    QList<ActionItem> own;
    // Runs parallel to `own` and keeps each item's original sharedWith list. An item shared with
    // {A, B} and saved by A is stored with {A} and owes {A, B}; shareItems then skips A and writes
    // B's copy.
    QList<QStringList> owedTo;
    for (const ActionItem &item : items) {
        owedTo.append(item.sharedWith);
        ActionItem held = item;
        held.sharedWith = {uid};
        batch.setDocument(StorePaths::actionItem(uid, held.id), held.encode());
        own.append(std::move(held));
    }
    // The own copies are committed before any sharing, because writeCopies updates these very
    // documents.
    auto committing = batch.commit();
    co_await std::move(committing);
    auto sharing = shareItems(store, uid, std::move(own), std::move(owedTo));
    co_await std::move(sharing);
}

QCoro::Task<> ActionItemService::shareActionItems(store::DocumentStore &store, const AuthClient &auth, QString chatId,
                                                  QStringList userIds)
{
    const QString uid = signedInUid(auth);
    auto reading = fetchActionItemsForChat(store, auth, chatId);
    QList<ActionItem> items = co_await std::move(reading);
    // Each item of the chat is owed to the same users; shareItems leaves out those the item
    // already names.
    QList<QStringList> owedTo(items.size(), userIds);
    auto sharing = shareItems(store, uid, std::move(items), std::move(owedTo));
    co_await std::move(sharing);
}

QCoro::Task<> ActionItemService::batchWriteActionItems(store::DocumentStore &store, const AuthClient &auth,
                                                       ActionItem item, QStringList holders)
{
    // Makes a single attempt for all holders, without the retry one by one that shareItems does: a
    // failure goes straight to the caller.
    const QString uid = signedInUid(auth);
    auto writing = writeCopies(store, uid, std::move(item), std::move(holders));
    co_await std::move(writing);
}

QCoro::Task<> ActionItemService::writeCopies(store::DocumentStore &store, QString uid, ActionItem item,
                                             QStringList holders)
{
    // The holders' copies and the update of the sharer's sharedWith go into one batch, so a name
    // is recorded together with the copy it stands for. Split into two commits, a failure between
    // them would leave the list and the copies disagreeing.
    store::WriteBatch batch = store.batch();
    store::Array named;
    for (const QString &holder : holders) {
        // The sharer already has the item, so it gets no second copy and is not named again.
        if (holder == uid)
            continue;
        batch.createDocument(StorePaths::actionItem(holder, item.id), copyFor(item, holder, uid).encode());
        named.push_back(holder);
    }
    if (!named.empty())
        batch.updateDocument(StorePaths::actionItem(uid, item.id), {},
                             {store::FieldTransform::arrayUnion(QStringLiteral("sharedWith"), std::move(named))});
    auto committing = batch.commit();
    co_await std::move(committing);
}

QCoro::Task<> ActionItemService::shareItems(store::DocumentStore &store, QString uid, QList<ActionItem> items,
                                            QList<QStringList> owedTo)
{
    // `owedTo` must have an entry for each item, at the same index. A failure does not stop the
    // loop, so an error thrown at the end can come after other copies were written.
    std::optional<AppError> firstFailure;
    for (qsizetype index = 0; index < items.size(); ++index) {
        const ActionItem &item = items[index];
        QStringList lacking;
        for (const QString &holder : owedTo[index]) {
            // For uid A, an item shared with {A, B} and owed to {A, B, C, C}, only C is lacking,
            // and it is listed once.
            if (holder != uid && !item.sharedWith.contains(holder))
                addOnce(lacking, holder);
        }
        if (lacking.isEmpty())
            continue;
        // All of the item's copies in one commit; when it is refused, one
        // holder at a time, so that one holder's refusal (not in the chat
        // any more) costs nobody else their copy. The own copy names only
        // those whose copy was written: a copy that failed is made up for by
        // the next share.
        try {
            auto writing = writeCopies(store, uid, item, lacking);
            co_await std::move(writing);
            continue;
        } catch (const AppError &error) {
            // With a single holder the retry would only repeat the same commit, so the failure is
            // noted at once.
            if (lacking.size() == 1) {
                noteSharingFailure(firstFailure, error);
                continue;
            }
        }
        // Reached only when the joint commit for several holders failed. If B, C and D lack copies
        // and only C is refused, B and D get theirs here and C's error is noted. The loop stands
        // after the handler because C++ does not allow co_await inside a catch block.
        for (const QString &holder : lacking) {
            try {
                auto writing = writeCopies(store, uid, item, {holder});
                co_await std::move(writing);
            } catch (const AppError &error) {
                noteSharingFailure(firstFailure, error);
            }
        }
    }
    if (firstFailure)
        throw *firstFailure;
}

QCoro::Task<QList<ActionItem>> ActionItemService::fetchActionItemsForChat(store::DocumentStore &store,
                                                                          const AuthClient &auth,
                                                                          std::optional<QString> chatId)
{
    const QString uid = signedInUid(auth);
    store::Query query = itemsQuery(uid);
    // Without a chatId the user's items of every chat are returned; a present but empty one still
    // filters.
    if (chatId)
        query = query.whereEqualTo(QStringLiteral("chatId"), *chatId);
    auto reading = store.getDocuments(query);
    const store::QuerySnapshot snapshot = co_await std::move(reading);
    QList<ActionItem> items = decodedItems(snapshot, DecodeFailures::silent);
    co_return items;
}

QCoro::Task<> ActionItemService::toggleCompletion(ActionItem item)
{
    assertMainThread();
    const QString uid = m_uid;
    // Only the account's own document is written below; the copies other holders keep are not
    // touched here.
    ActionItem changed = toggled(item, uid);
    // The service may be destroyed while the write is under way; the list update is then skipped.
    const QPointer<ActionItemService> self(this);
    // Waited for: a change that was never stored must not show as made.
    auto writing = m_store.setDocument(StorePaths::actionItem(uid, item.id), changed.encode());
    co_await std::move(writing);
    if (self)
        self->replaceFirst(changed);
}

// As in toggleCompletion, a store failure is thrown at the wait and the item stays in the list.
// Only the account's own copy is deleted, not those of other holders.
QCoro::Task<> ActionItemService::deleteActionItem(ActionItem item)
{
    assertMainThread();
    const QString uid = m_uid;
    const QPointer<ActionItemService> self(this);
    auto deleting = m_store.deleteDocument(StorePaths::actionItem(uid, item.id));
    co_await std::move(deleting);
    if (self)
        self->removeEvery(item.id);
}

void ActionItemService::replaceFirst(const ActionItem &item)
{
    // Edits a copy, so that setActionItems can compare old and new and signal the change. If the
    // item left the list during the wait, it is not added again.
    QList<ActionItem> items = m_actionItems;
    for (ActionItem &element : items) {
        if (element.id == item.id) {
            element = item;
            break;
        }
    }
    setActionItems(std::move(items));
}

void ActionItemService::removeEvery(const QString &itemId)
{
    QList<ActionItem> items = m_actionItems;
    // A snapshot may have removed the item already; the list then stays equal and no signal
    // follows.
    items.removeIf([&itemId](const ActionItem &element) { return element.id == itemId; });
    setActionItems(std::move(items));
}

// Keeps the list's order. The overdue and dueToday filters read the clock, so their result can
// change with time alone, without actionItemsChanged being emitted.
QList<ActionItem> ActionItemService::filteredItems(ActionItemFilter filter) const
{
    QList<ActionItem> selected;
    for (const ActionItem &item : m_actionItems) {
        if (selects(filter, item))
            selected.append(item);
    }
    return selected;
}

// Counts open items whatever their due date, so overdue ones are included.
int ActionItemService::pendingCount() const
{
    return int(std::count_if(m_actionItems.begin(), m_actionItems.end(),
                             [](const ActionItem &item) { return !item.isCompleted; }));
}

} // namespace quorvel

#include "moc_ActionItemService.cpp"
