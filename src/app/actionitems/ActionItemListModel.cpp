/*
 * Turns the panel's ordered entries into list rows and serves their values to QML by role.
 * `setEntries` drops repeated ids, builds a row for each remaining entry and hands the whole list
 * to the base class, which works out the row changes. `item` goes the other way, from a row's id
 * back to the full action item, so that a view needs to hand back no more than the id.
 */
#include "ActionItemListModel.h"

#include "models/DateStyles.h"

#include "platform/system/Localization.h"
#include "platform/system/MainThread.h"

#include <QSet>

namespace quorvel {

ActionItemListModel::ActionItemListModel(QObject *parent)
    : SteppedListModel(ItemIdRole, SectionRole, parent)
{
}

QString ActionItemListModel::priorityText(const std::optional<ActionItemPriority> &priority)
{
    if (!priority)
        return {};
    switch (*priority) {
    case ActionItemPriority::high:
        return localized(QStringLiteral("High"));
    case ActionItemPriority::medium:
        return localized(QStringLiteral("Medium"));
    case ActionItemPriority::low:
        return localized(QStringLiteral("Low"));
    }
    // Reached only by a value that is none of the three enumerators; it reads like no priority.
    return {};
}

ActionItemListRow ActionItemListModel::rowFor(const Entry &entry)
{
    // The date is formatted once, when the row is built, and stays as it is until new entries are
    // set. The priority text is looked up on each read instead.
    return ActionItemListRow{entry.item, entry.section,
                             entry.item.dueDate ? abbreviatedDateText(*entry.item.dueDate) : QString()};
}

void ActionItemListModel::setEntries(const QList<Entry> &entries)
{
    assertMainThread();
    QList<ActionItemListRow> rows;
    QSet<QString> ids;
    for (const Entry &entry : entries) {
        // The first entry with an id wins, with its section: a under "X", b under "X", then a
        // under "Y" gives two rows, both under "X".
        if (!ids.contains(entry.item.id)) {
            ids.insert(entry.item.id);
            rows.append(rowFor(entry));
        }
    }
    applyRows(std::move(rows));
}

std::optional<ActionItem> ActionItemListModel::item(const QString &itemId) const
{
    for (const ActionItemListRow &row : rows()) {
        if (row.item.id == itemId)
            return row.item;
    }
    return std::nullopt;
}

QVariant ActionItemListRow::value(int role) const
{
    // An absent assignee, due date or priority reads as an empty string, so a delegate can test
    // for emptiness. A new role needs a case here as well as a name in `roleNames`.
    switch (role) {
    case ActionItemListModel::ItemIdRole:
        return item.id;
    case ActionItemListModel::TextRole:
    case Qt::DisplayRole:
        return item.text;
    case ActionItemListModel::IsCompletedRole:
        return item.isCompleted;
    case ActionItemListModel::AssigneeRole:
        return item.assignee.value_or(QString());
    case ActionItemListModel::DueTextRole:
        return dueText;
    case ActionItemListModel::PriorityTextRole:
        return ActionItemListModel::priorityText(item.priority);
    case ActionItemListModel::SectionRole:
        return section;
    default:
        return {};
    }
}

QHash<int, QByteArray> ActionItemListModel::roleNames() const
{
    // Delegates bind to these names, so renaming one means changing the QML that uses it.
    return {
        {ItemIdRole, "itemId"},     {TextRole, "text"},       {IsCompletedRole, "isCompleted"},
        {AssigneeRole, "assignee"}, {DueTextRole, "dueText"}, {PriorityTextRole, "priorityText"},
        {SectionRole, "section"},
    };
}

} // namespace quorvel

#include "moc_ActionItemListModel.cpp"
