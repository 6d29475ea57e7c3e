/*
 * Turns the account's groups and the library's items into sidebar rows: setGroups builds a
 * complete new list and hands it to the base class, and each row answers role lookups through
 * value.
 */
#include "GroupListModel.h"

#include <algorithm>

namespace quorvel {

QVariant GroupListRow::value(int role) const
{
    switch (role) {
    case GroupListModel::GroupIdRole:
        return groupId;
    case GroupListModel::NameRole:
    case Qt::DisplayRole:
        return name;
    case GroupListModel::CountRole:
        return count;
    default:
        return {};
    }
}

GroupListModel::GroupListModel(QObject *parent)
    : SteppedListModel<GroupListRow>(GroupIdRole, CountRole, parent)
{
}

QHash<int, QByteArray> GroupListModel::roleNames() const
{
    return {{GroupIdRole, "groupId"}, {NameRole, "name"}, {CountRole, "count"}};
}

void GroupListModel::setGroups(const QList<JobTask> &groups, const QList<RecordingSource> &items)
{
    QList<GroupListRow> shown;
    for (const JobTask &group : groups) {
        if (!group.id)
            continue;
        // Scans the whole item list once per group, so the work is groups times items. With items
        // filed under a, a and b, group a counts 2, and a group nobody uses keeps its row with 0.
        const auto count = std::count_if(items.cbegin(), items.cend(),
                                         [&](const RecordingSource &item) { return item.taskId() == group.id; });
        shown.append({*group.id, group.name, int(count)});
    }
    applyRows(std::move(shown));
}

} // namespace quorvel

#include "moc_GroupListModel.cpp"
