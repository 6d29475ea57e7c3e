/*
 * Works out who shares a recording's action items and turns extracted items into full records. The
 * two functions do not call each other: build copies whatever sharing list the origin carries, so
 * a caller has to put the result of sharedWith there first.
 */
#include "ActionItemRecords.h"

#include "models/ActionItemPriority.h"
#include "models/User.h"

#include <QUuid>

namespace quorvel {

QStringList ActionItemRecords::sharedWith(const std::optional<ChatRoom> &room, const QString &createdBy)
{
    QStringList holders;
    if (room) {
        const QString ai = User::aiAssistant().uid.value();
        for (const QString &uid : room->participantIds) {
            // Blank and repeated uids are dropped and the order is kept: a, assistant, a, "" and b
            // give a, b.
            if (uid != ai && !uid.isEmpty() && !holders.contains(uid))
                holders.append(uid);
        }
    }
    // Covers an unknown room as well as one whose participants were all filtered out, so the list
    // has at least one entry.
    if (holders.isEmpty())
        holders.append(createdBy);
    return holders;
}

QList<ActionItem> ActionItemRecords::build(const QList<ExtractedActionItem> &extracted, const Origin &origin,
                                           const DueDateParser &dates, const QDateTime &now)
{
    QList<ActionItem> items;
    items.reserve(extracted.size());
    for (const ExtractedActionItem &source : extracted) {
        ActionItem item;
        // Each item gets its own random id, so two identical items in a reply stay separate
        // records.
        item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        item.recordingId = origin.recordingId;
        item.chatId = origin.chatId;
        item.text = source.text;
        item.assignee = source.assignee;
        item.dueDate = dates.parseDueDate(source.dueDate);
        item.priority = parsePriority(source.priority);
        item.createdAt = now;
        item.updatedAt = now;
        item.createdBy = origin.createdBy;
        item.sourceMessageId = origin.sourceMessageId;
        item.sharedWith = origin.sharedWith;
        item.recordingTitle = origin.recordingTitle;
        items.append(item);
    }
    return items;
}

} // namespace quorvel
