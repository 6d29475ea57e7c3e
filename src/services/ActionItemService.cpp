#include "ActionItemService.h"

#include "ActionItemError.h"
#include "models/ActionItem.h"
#include "models/StorePaths.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/SharedInstance.h"

namespace quorvel {

namespace {

// The signed-in user's items of one chat, newest first; items that do not
// decode are left out.
QCoro::Task<QList<ActionItem>> itemsOfChat(QString uid, QString chatId)
{
    const store::Query query = store::Query(StorePaths::actionItems(uid))
                                   .whereEqualTo(QStringLiteral("chatId"), chatId)
                                   .orderBy(QStringLiteral("createdAt"), store::Query::Direction::Descending);
    auto reading = store::DocumentStore::shared().getDocuments(query);
    const store::QuerySnapshot snapshot = co_await std::move(reading);
    QList<ActionItem> items;
    for (const store::DocumentSnapshot &document : snapshot.documents()) {
        try {
            items.append(ActionItem::decode(document.data()));
        } catch (const AppError &) {
        }
    }
    co_return items;
}

void addOnce(QStringList &list, const QString &uid)
{
    if (!list.contains(uid))
        list.append(uid);
}

} // namespace

ActionItemService &ActionItemService::shared()
{
    static SharedInstance<ActionItemService> instance;
    return instance.get();
}

QCoro::Task<> ActionItemService::shareActionItems(QString chatId, QStringList userIds)
{
    const std::optional<AuthUser> account = AuthClient::shared().currentUser();
    if (!account)
        throw ActionItemError::noCurrentUser();
    const QString uid = account->uid;
    auto reading = itemsOfChat(uid, chatId);
    const QList<ActionItem> items = co_await std::move(reading);
    if (items.isEmpty())
        co_return;
    store::WriteBatch batch = store::DocumentStore::shared().batch();
    for (const QString &target : userIds) {
        if (target == uid)
            continue;
        for (const ActionItem &item : items) {
            ActionItem copy = item;
            addOnce(copy.sharedWith, target);
            addOnce(copy.sharedWith, uid);
            batch.setDocument(StorePaths::actionItem(target, item.id), copy.encode());
        }
    }
    auto committing = batch.commit();
    co_await std::move(committing);
}

} // namespace quorvel
