// The sidebar's groups as a list model: one row per group with an id, its
// count of filed items, and changes applied row by row.

#include "app/groups/GroupListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

JobTask group(std::optional<QString> id, const QString &name)
{
    JobTask task;
    task.id = std::move(id);
    task.name = name;
    return task;
}

RecordingSource filed(const QString &id, std::optional<QString> taskId)
{
    Recording recording;
    recording.id = id;
    recording.taskId = std::move(taskId);
    return RecordingSource::local(recording);
}

} // namespace

TEST(GroupListModelTest, ListsGroupsWithIdsAndCountsTheirItemsRowByRow)
{
    GroupListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<RecordingSource> items{filed("a", "g1"), filed("b", "g1"), filed("c", std::nullopt), filed("d", "g2")};
    model.setGroups({group("g1", "Algebra"), group(std::nullopt, "Unsaved"), group("g2", "Biology")}, items);
    ASSERT_EQ(model.rowCount(), 2) << "a group without an id has no row";
    const auto value = [&](int row, GroupListModel::Role role) { return model.data(model.index(row), role); };
    EXPECT_EQ(value(0, GroupListModel::GroupIdRole), "g1");
    EXPECT_EQ(value(0, GroupListModel::NameRole), "Algebra");
    EXPECT_EQ(value(0, GroupListModel::CountRole), 2);
    EXPECT_EQ(value(1, GroupListModel::CountRole), 1);

    // Filing one more item changes one count, in place: a row's menu that is
    // open stays open.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setGroups({group("g1", "Algebra"), group("g2", "Biology")}, items + QList{filed("e", "g2")});
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{GroupListModel::CountRole});
    EXPECT_EQ(value(1, GroupListModel::CountRole), 2);

    model.setGroups({group("g2", "Biology")}, items);
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(value(0, GroupListModel::NameRole), "Biology");
}
