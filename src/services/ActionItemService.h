#pragma once

#include "models/ActionItem.h"
#include "models/ActionItemFilter.h"
#include "platform/store/ListenerRegistration.h"
#include "platform/system/AppError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

class AuthClient;

namespace store {
class DocumentStore;
class QuerySnapshot;
} // namespace store

// One account's action items, kept at users/<uid>/actionItems/<id> (one copy
// per holder; sharing writes copies into other users' collections). An
// instance belongs to the account's session (AccountSession). Publishes the
// list the live query last delivered, newest first, and mirrors it into a
// JSON cache in the preferences so that it shows at once on the next start.
// Main thread only.
//
// The static operations, which write for whoever is signed in (sharing, the
// AI's extraction), work on the store they are given, take the signed-in
// user from the authentication client `auth` when they start and fail with
// ActionItemError::noCurrentUser() without one; store failures are passed
// on unchanged.
class ActionItemService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quorvel::ActionItem> actionItems READ actionItems NOTIFY actionItemsChanged)
    Q_PROPERTY(bool isLoading READ isLoading CONSTANT)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY actionItemsChanged)
public:
    // One cache per installation, not per user.
    static constexpr auto cacheKey = "com.velmont.quorvel.actionItemsCache";
    // The uid of the account the cache was written for.
    static constexpr auto cacheOwnerKey = "com.velmont.quorvel.actionItemsCacheOwner";

    // Removes the cache when it is the account's (the account is deleted).
    static void forgetCache(const QString &uid);

    // Reads the cache when it is the account's; the live query on `store`
    // (which outlives the service) starts with startListening.
    ActionItemService(QString uid, store::DocumentStore &store, QObject *parent = nullptr);
    // Removes the live query.
    ~ActionItemService() override;

    const QList<ActionItem> &actionItems() const { return m_actionItems; }
    // No operation of this service loads in a way worth showing: always
    // false, read by the panels.
    bool isLoading() const { return false; }
    // The failure of the live query, if it failed; never cleared.
    const std::optional<AppError> &error() const { return m_error; }

    // (Re)starts the live query on the account's items, newest first; every
    // delivery replaces the list and rewrites the cache.
    void startListening();

    // Stores the items in the signed-in user's collection in one commit, each
    // naming only that user as a holder, then shares them with the other
    // users their sharedWith names (as shareActionItems does).
    static QCoro::Task<> saveActionItems(store::DocumentStore &store, const AuthClient &auth, QList<ActionItem> items);
    // Marks the item done (now, by the account's user) or pending again and
    // rewrites its document; once written, replaces it in the list.
    QCoro::Task<> toggleCompletion(ActionItem item);
    // Deletes the item's document, then every element of the list with its id.
    QCoro::Task<> deleteActionItem(ActionItem item);
    // The signed-in user's items of the chat (all items without one), newest
    // first; items that do not decode are left out.
    static QCoro::Task<QList<ActionItem>> fetchActionItemsForChat(store::DocumentStore &store, const AuthClient &auth,
                                                                  std::optional<QString> chatId);
    // Gives each given user other than the signed-in one a copy of each of
    // the signed-in user's items of the chat whose sharedWith does not name
    // them yet (the copy shared with that user and the signed-in one), and
    // adds them to the own copy's sharedWith in the same commit, one commit
    // per item (batchWriteActionItems), or per user and item where that is
    // refused. Nothing is written when nobody lacks an item; a failed commit
    // is logged, the others are still made, and the first failure is thrown
    // at the end.
    static QCoro::Task<> shareActionItems(store::DocumentStore &store, const AuthClient &auth, QString chatId,
                                          QStringList userIds);
    // In one commit: gives each of `holders` but the signed-in user a copy
    // of the signed-in user's `item` (its sharedWith naming that holder and
    // the signed-in user too) where they hold none, and names them all in
    // the own copy's sharedWith. A copy a holder already has (an older
    // share, the user's other computer) stays exactly as it is and counts as
    // held: a copy is the holder's, never written over.
    static QCoro::Task<> batchWriteActionItems(store::DocumentStore &store, const AuthClient &auth, ActionItem item,
                                               QStringList holders);

    // The list's elements that the filter selects, in list order.
    QList<ActionItem> filteredItems(ActionItemFilter filter) const;
    int pendingCount() const;

signals:
    void actionItemsChanged();
    void errorChanged();

private:
    // Gives each item to the users `owedTo` names at its index that its
    // sharedWith does not name yet (shareActionItems).
    static QCoro::Task<> shareItems(store::DocumentStore &store, QString uid, QList<ActionItem> items,
                                    QList<QStringList> owedTo);
    static QCoro::Task<> writeCopies(store::DocumentStore &store, QString uid, ActionItem item, QStringList holders);
    void loadCachedItems();
    void saveToCache() const;
    void setActionItems(QList<ActionItem> items);
    // The first element with the item's id becomes the item; the order stays.
    void replaceFirst(const ActionItem &item);
    void removeEvery(const QString &itemId);
    void snapshotArrived(const store::QuerySnapshot &snapshot);
    void listenFailed(const AppError &error);

    const QString m_uid;
    store::DocumentStore &m_store;
    QList<ActionItem> m_actionItems;
    std::optional<AppError> m_error;
    store::ListenerRegistration m_listenerRegistration;
};

} // namespace quorvel
