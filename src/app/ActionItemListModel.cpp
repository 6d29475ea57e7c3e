/*
 * Keeps the rows of an action item list and brings them in line with each new set of entries by
 * removals, moves, inserts and updates per role. There is no model reset, so a view can keep its
 * state for the rows that stay. setEntries builds the wanted rows and edits m_rows towards them,
 * while data and item read from m_rows. An item's id is its row's identity throughout.
 */
#include "ActionItemListModel.h"

#include "DateStyles.h"

#include "platform/system/Localization.h"
#include "platform/system/MainThread.h"

#include <QSet>

namespace quorvel {

namespace {

// updateRow walks all numbers from the first to the last role, so the custom roles must stay
// contiguous between these two. A change in a role outside the range would not be announced.
constexpr int firstRole = ActionItemListModel::ItemIdRole;
constexpr int lastRole = ActionItemListModel::SectionRole;

} // namespace

ActionItemListModel::ActionItemListModel(QObject *parent)
    : QAbstractListModel(parent)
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
    return {};
}

ActionItemListModel::Row ActionItemListModel::rowFor(const Entry &entry)
{
    // The due date is formatted here once, so updateRow compares finished texts; an item without a
    // due date gets an empty one.
    return Row{entry.item, entry.section, entry.item.dueDate ? abbreviatedDateText(*entry.item.dueDate) : QString()};
}

// Removes, in runs from the end, the shown rows whose id `rows` lacks; then
// walks `rows` in order, moving each kept row up to its place, inserting
// each new one and updating the values of both.
void ActionItemListModel::setEntries(const QList<Entry> &entries)
{
    assertMainThread();
    QList<Row> rows;
    QSet<QString> ids;
    for (const Entry &entry : entries) {
        // The first entry with an id wins and later ones are dropped, because rows are matched by
        // id below and ids must be unique for that.
        if (!ids.contains(entry.item.id)) {
            ids.insert(entry.item.id);
            rows.append(rowFor(entry));
        }
    }
    removeRowsNotIn(rows);
    for (int target = 0; target < rows.size(); ++target) {
        // Rows before target are already final, so the search starts at target. Going from A, B, C
        // to C, A, D: B has been removed, C moves from 1 to 0, A is then found in place at 1, and
        // D is inserted at 2.
        int found = target;
        while (found < m_rows.size() && m_rows[found].item.id != rows[target].item.id)
            ++found;
        if (found == m_rows.size()) {
            beginInsertRows({}, target, target);
            m_rows.insert(target, std::move(rows[target]));
            endInsertRows();
            continue;
        }
        if (found != target) {
            // found is greater than target here, so the row moves up and Qt's destination row is
            // simply target, with no adjustment.
            beginMoveRows({}, found, found, {}, target);
            m_rows.move(found, target);
            endMoveRows();
        }
        updateRow(target, std::move(rows[target]));
    }
}

void ActionItemListModel::removeRowsNotIn(const QList<Row> &rows)
{
    QSet<QString> kept;
    for (const Row &row : rows)
        kept.insert(row.item.id);
    int last = int(m_rows.size()) - 1;
    while (last >= 0) {
        if (kept.contains(m_rows[last].item.id)) {
            --last;
            continue;
        }
        // Extends the run downwards to the nearest kept row. With rows 0 to 4 of which 0 and 3 are
        // kept, row 4 goes first and then 1 to 2 together; working from the end leaves the lower
        // indexes valid.
        int first = last;
        while (first > 0 && !kept.contains(m_rows[first - 1].item.id))
            --first;
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void ActionItemListModel::updateRow(int row, Row values)
{
    // The roles are compared before the row is overwritten, so that dataChanged names just those
    // whose value differs, and is not sent when none does.
    QList<int> roles;
    for (int role = firstRole; role <= lastRole; ++role) {
        if (m_rows[row].value(role) != values.value(role))
            roles.append(role);
    }
    // The item is kept whole: the row actions hand it on as it is now.
    m_rows[row] = std::move(values);
    if (!roles.isEmpty())
        emit dataChanged(index(row), index(row), roles);
}

std::optional<ActionItem> ActionItemListModel::item(const QString &itemId) const
{
    for (const Row &row : m_rows) {
        if (row.item.id == itemId)
            return row.item;
    }
    return std::nullopt;
}

QVariant ActionItemListModel::Row::value(int role) const
{
    switch (role) {
    case ItemIdRole:
        return item.id;
    case TextRole:
    case Qt::DisplayRole:
        return item.text;
    case IsCompletedRole:
        return item.isCompleted;
    case AssigneeRole:
        return item.assignee.value_or(QString());
    case DueTextRole:
        return dueText;
    case PriorityTextRole:
        return priorityText(item.priority);
    case SectionRole:
        return section;
    default:
        return {};
    }
}

int ActionItemListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ActionItemListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_rows[index.row()].value(role);
}

QHash<int, QByteArray> ActionItemListModel::roleNames() const
{
    return {
        {ItemIdRole, "itemId"},           {TextRole, "text"},
        {IsCompletedRole, "isCompleted"}, {AssigneeRole, "assignee"},
        {DueTextRole, "dueText"},         {PriorityTextRole, "priorityText"},
        {SectionRole, "section"},
    };
}

} // namespace quorvel
