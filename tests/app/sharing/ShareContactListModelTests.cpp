// The contacts of the share sheet as a list model: one row per contact with
// a uid, ticks that survive reading the contacts again, changes row by row.

#include "app/sharing/ShareContactListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Drives one contact list model through two readings of contacts and checks which rows it keeps,
// how ticks answer clicks and which signals it sends. listedContact builds the input and derives
// the email from the name; listedNames reads the rows back through data(), as a view would. The
// steps share one model, so later expectations rest on the ticks that earlier ones left.
User listedContact(std::optional<QString> uid, const QString &name)
{
    User user;
    user.uid = std::move(uid);
    user.fullName = name;
    user.email = name.toLower() + QStringLiteral("@example.org");
    return user;
}

QStringList listedNames(const ShareContactListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.data(model.index(row), ShareContactListModel::FullNameRole).toString());
    return names;
}

} // namespace

TEST(ShareContactListModelTest, TicksFollowClicksAndSurviveReadingTheContactsAgain)
{
    ShareContactListModel model;
    // Attached before the first setContacts, so it watches the rows being added too; in Fatal mode
    // an inconsistent model ends the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy selection(&model, &ShareContactListModel::selectionChanged);
    model.setContacts({listedContact("b", "Bob"), listedContact(std::nullopt, "Nobody"), listedContact("", "Empty"),
                       listedContact("c", "Cy")});
    EXPECT_EQ(listedNames(model), (QStringList{"Bob", "Cy"})) << "a contact without a uid cannot be shared with";
    EXPECT_FALSE(model.hasSelection());

    model.toggleSelection("c");
    model.toggleSelection("b");
    EXPECT_EQ(model.selectedUids(), (QStringList{"b", "c"})) << "in list order";
    model.toggleSelection("b");
    EXPECT_EQ(model.selectedUids(), QStringList{"c"}) << "a second click unticks";
    model.toggleSelection("unknown");
    // Ticking c, ticking b and unticking b make three signals; the unknown uid adds none.
    EXPECT_EQ(selection.count(), 3);

    // Created after the clicks, so only what the second setContacts redraws is counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setContacts({listedContact("a", "Ann"), listedContact("c", "Cy")});
    EXPECT_EQ(listedNames(model), (QStringList{"Ann", "Cy"}));
    EXPECT_EQ(model.selectedUids(), QStringList{"c"}) << "the tick stays with its contact";
    EXPECT_TRUE(changed.isEmpty()) << "an unchanged row is not redrawn";

    model.clearSelection();
    EXPECT_FALSE(model.hasSelection());
    EXPECT_EQ(model.data(model.index(1), ShareContactListModel::SelectedRole), QVariant(false));
    EXPECT_EQ(model.data(model.index(1), ShareContactListModel::EmailRole), QVariant("cy@example.org"));
}
