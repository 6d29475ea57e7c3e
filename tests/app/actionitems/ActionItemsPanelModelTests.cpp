// The action-items panel's state without a screen: a signed-in account's
// items in a temporary store, shown in sections by recording, narrowed by the
// status and the window's search, re-sorted within their sections, ticked off
// and deleted through the view model, and applied to the rows row by row.

#include "app/actionitems/ActionItemsPanelModel.h"
#include "app/shell/AppServices.h"
#include "support/WithServices.h"

#include "models/DateStyles.h"
#include "platform/store/DocumentStore.h"
#include "services/AuthService.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Creation minutes and the due date count from this fixed UTC instant, which keeps the expected
// order independent of the clock.
const QDateTime base(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

struct ItemSpec
{
    const char *id;
    int createdMinute;
    std::optional<QString> recordingTitle;
    std::optional<ActionItemPriority> priority = std::nullopt;
    bool isCompleted = false;
};

// Two recordings and one item without a title: "untitled" is the newest,
// then "budget-low", "design-medium" (done), "budget-high", "design-none".
const ItemSpec fixtureItems[] = {
    {"untitled", 4, std::nullopt},
    {"budget-low", 3, QStringLiteral("Budget review"), ActionItemPriority::low},
    {"design-medium", 2, QStringLiteral("Design sync"), ActionItemPriority::medium, true},
    {"budget-high", 1, QStringLiteral("Budget review"), ActionItemPriority::high},
    {"design-none", 0, QStringLiteral("Design sync")},
};

// Runs the panel on the session of a signed-in account, with the store's access rules in force, so
// ticking off and deleting take the same way as in the application. A model tester watches the
// rows throughout.
class ActionItemsPanelModelTest : public test::WithServices<AppServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        // Installed before the account is made, so everything the tests write later has to be
        // allowed for that user.
        installAccessRules(services().store());
        ASSERT_TRUE(signUpAda());
        session = services().sessions().session();
        // In fatal mode the tester aborts the run as soon as the rows announce a change that does
        // not fit their contents, which covers the inserts, moves and removals no test spells out.
        tester = std::make_unique<QAbstractItemModelTester>(panel.rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    void TearDown() override
    {
        // The tester goes first so that it does not watch the rows being cleared. The panel is a
        // member and outlives this method, so it has to let go of the session before the base
        // class takes the services down.
        tester.reset();
        panel.setSession(nullptr);
        WithServices::TearDown();
    }

    // Stores the fixture's items and shows the panel on the "All" segment.
    void showFixture()
    {
        QList<ActionItem> items;
        for (const ItemSpec &spec : fixtureItems) {
            ActionItem item;
            item.id = QString::fromLatin1(spec.id);
            // Each item has a recording and a chat of its own, so the two "Budget review" items
            // end up in one section because of their title, not because of a shared id.
            item.recordingId = QStringLiteral("rec-") + item.id;
            item.chatId = QStringLiteral("chat-") + item.id;
            item.text = QStringLiteral("Task ") + item.id;
            item.createdAt = base.addSecs(60 * spec.createdMinute);
            item.updatedAt = item.createdAt;
            // Names the signed-in user as the author, as the items are saved under the access
            // rules.
            item.createdBy = session->uid();
            item.recordingTitle = spec.recordingTitle;
            item.priority = spec.priority;
            item.isCompleted = spec.isCompleted;
            items.append(item);
        }
        // Positions follow fixtureItems: 1 is "budget-low" and 4 is "design-none". The latter gets
        // an assignee that is present but empty, which has to look the same as none.
        items[1].assignee = QStringLiteral("Ann");
        items[1].dueDate = base.addDays(3);
        items[4].assignee = QString();
        test::runTask(ActionItemService::saveActionItems(services().store(), services().authClient(), items));
        panel.setSession(session);
        // The panel takes a position in the list of filters, so it is looked up here and stays
        // right if the filters are reordered.
        panel.setFilterIndex(int(allActionItemFilters().indexOf(ActionItemFilter::all)));
        panel.appear();
        // The saved items reach the service through the event loop, so the tests wait for all
        // five. A failed assertion leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(
            test::processEventsUntil([this] { return session->actionItemService()->actionItems().size() == 5; }));
    }

    // Reads a cell through a model index, the way a view does, so the role's data is tested rather
    // than the item behind it.
    QVariant value(int row, ActionItemListModel::Role role)
    {
        return panel.rows()->data(panel.rows()->index(row), role);
    }

    QStringList column(ActionItemListModel::Role role)
    {
        QStringList values;
        for (int row = 0; row < panel.rows()->rowCount(); ++row)
            values.append(value(row, role).toString());
        return values;
    }

    QStringList ids() { return column(ActionItemListModel::ItemIdRole); }

    // Gives -1 when no row has the id, which the deletion test uses to see that a row is gone.
    int rowOf(const QString &id) { return int(ids().indexOf(id)); }

    AccountSession *session = nullptr;
    ActionItemsPanelModel panel;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(ActionItemsPanelModelTest, StartsOnPendingWithTheEmptyStateOfAnEmptyList)
{
    EXPECT_EQ(panel.filterTitles(), (QStringList{"All", "Pending", "Completed", "Overdue", "Due Today"}));
    // An index out of range gives an empty string here, so a wrong filterIndex fails the
    // comparison instead of crashing.
    EXPECT_EQ(panel.filterTitles().value(panel.filterIndex()), "Pending");
    ASSERT_EQ(panel.sortOptions().size(), 3);
    EXPECT_EQ(panel.sortOptions()[2].toMap().value("title"), "Priority (High First)");
    EXPECT_EQ(panel.sortOptions()[2].toMap().value("symbol"), "exclamationmark.3");

    // The titles and options above were read with no session set. Setting one creates the view
    // model, and the panel has to stay on Pending through that.
    panel.setSession(session);
    panel.appear();
    EXPECT_EQ(panel.filterTitles().value(panel.filterIndex()), "Pending");
    EXPECT_TRUE(panel.isEmpty());
    EXPECT_EQ(panel.emptyStateTitle(), "No action items yet");
    EXPECT_EQ(panel.emptyStateMessage(), "Action items will appear here when extracted from your recordings");
}

TEST_F(ActionItemsPanelModelTest, RowsComeInSectionsNewestFirstAndShowWhatIsKnown)
{
    showFixture();
    // Sections come by their newest item: untitled 4, Budget 3, Design 2. That is why
    // "budget-high" from minute 1 stands before "design-medium" from minute 2.
    EXPECT_EQ(ids(), (QStringList{"untitled", "budget-low", "budget-high", "design-medium", "design-none"}));
    EXPECT_EQ(column(ActionItemListModel::SectionRole),
              (QStringList{"Unknown Recording", "Budget review", "Budget review", "Design sync", "Design sync"}));

    const int budgetLow = rowOf("budget-low");
    EXPECT_EQ(value(budgetLow, ActionItemListModel::TextRole), "Task budget-low");
    EXPECT_EQ(value(budgetLow, ActionItemListModel::AssigneeRole), "Ann");
    // The expected text comes from the same formatting function, so the check holds in any locale.
    EXPECT_EQ(value(budgetLow, ActionItemListModel::DueTextRole), abbreviatedDateText(base.addDays(3)));
    EXPECT_EQ(value(budgetLow, ActionItemListModel::PriorityTextRole), "Low");
    EXPECT_EQ(value(rowOf("budget-high"), ActionItemListModel::PriorityTextRole), "High");
    EXPECT_TRUE(value(rowOf("design-medium"), ActionItemListModel::IsCompletedRole).toBool());
    EXPECT_FALSE(value(budgetLow, ActionItemListModel::IsCompletedRole).toBool());
    // An empty assignee, no due date and no priority show nothing.
    const int bare = rowOf("design-none");
    EXPECT_EQ(value(bare, ActionItemListModel::AssigneeRole), "");
    EXPECT_EQ(value(bare, ActionItemListModel::DueTextRole), "");
    EXPECT_EQ(value(bare, ActionItemListModel::PriorityTextRole), "");
}

TEST_F(ActionItemsPanelModelTest, SortingMovesRowsWithinTheirSectionsWithoutAReset)
{
    showFixture();
    QSignalSpy resets(panel.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(panel.rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy removals(panel.rows(), &QAbstractItemModel::rowsRemoved);
    // A persistent index follows its row through a move but becomes invalid on a reset or removal.
    // It starts at row 2.
    QPersistentModelIndex budgetHigh = panel.rows()->index(rowOf("budget-high"));

    panel.setSortIndex(int(allActionItemsSortOptions().indexOf(ActionItemsSortOption::priorityDesc)));
    // High goes before low, so the two budget rows swap. "design-medium" already stood before the
    // item without a priority, and the sections keep their places.
    EXPECT_EQ(ids(), (QStringList{"untitled", "budget-high", "budget-low", "design-medium", "design-none"}));
    EXPECT_EQ(budgetHigh.row(), 1) << "a moved row keeps its identity";
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(removals.size(), 0);
    EXPECT_GT(moves.size(), 0);
    EXPECT_EQ(panel.sortIndex(), 2);
}

TEST_F(ActionItemsPanelModelTest, StatusAndSearchNarrowTheRows)
{
    showFixture();
    QSignalSpy resets(panel.rows(), &QAbstractItemModel::modelReset);
    // The cases run one after another on the same panel, so each is also a change from the rows of
    // the case before. The title is compared just where no row is left.
    const struct
    {
        ActionItemFilter filter;
        const char *search;
        QStringList shown;
        const char *emptyTitle;
    } cases[] = {
        {ActionItemFilter::pending, "", {"untitled", "budget-low", "budget-high", "design-none"}, ""},
        {ActionItemFilter::completed, "", {"design-medium"}, ""},
        {ActionItemFilter::all, "BUDGET", {"budget-low", "budget-high"}, ""},
        {ActionItemFilter::all, "ann", {"budget-low"}, ""},
        {ActionItemFilter::completed, "budget", {}, "No completed tasks"},
        {ActionItemFilter::all, "", {"untitled", "budget-low", "budget-high", "design-medium", "design-none"}, ""},
    };
    for (const auto &c : cases) {
        panel.setFilterIndex(int(allActionItemFilters().indexOf(c.filter)));
        panel.setSearchText(QString::fromLatin1(c.search));
        EXPECT_EQ(ids(), c.shown) << rawValue(c.filter).toStdString() << " / " << c.search;
        EXPECT_EQ(panel.isEmpty(), c.shown.isEmpty());
        if (c.shown.isEmpty()) {
            EXPECT_EQ(panel.emptyStateTitle(), QString::fromLatin1(c.emptyTitle));
        }
    }
    // All these changes, including going to no rows and back to five, have to arrive as inserts
    // and removals, so that a view keeps its scroll position and selection.
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(ActionItemsPanelModelTest, TheWindowsSearchReachesANewViewModelAndEachAppearance)
{
    // Set while there is no session and so no view model: the panel has to remember the text and
    // hand it on once showFixture sets the session.
    panel.setSearchText(QStringLiteral("budget"));
    showFixture();
    EXPECT_EQ(panel.viewModel()->searchText(), "budget");
    EXPECT_EQ(ids(), (QStringList{"budget-low", "budget-high"}));
    // Someone else changed the view model's search while the panel was away.
    panel.viewModel()->setSearchText(QStringLiteral("design"));
    // Appearing writes the panel's own text over the view model's, so the window's search wins
    // over whatever was set meanwhile.
    panel.appear();
    EXPECT_EQ(panel.viewModel()->searchText(), "budget");
}

TEST_F(ActionItemsPanelModelTest, TickingOffAndDeletingGoThroughTheStore)
{
    showFixture();
    QSignalSpy resets(panel.rows(), &QAbstractItemModel::modelReset);
    panel.toggle(QStringLiteral("budget-low"));
    // The tick becomes visible after the store has answered, so the test waits for the row. The
    // row stays listed because the filter is on all.
    ASSERT_TRUE(test::processEventsUntil(
        [this] { return value(rowOf("budget-low"), ActionItemListModel::IsCompletedRole).toBool(); }));
    // Four of the five items were open, as "design-medium" is done from the start; one more tick
    // leaves three.
    EXPECT_EQ(session->actionItemService()->pendingCount(), 3);

    panel.remove(QStringLiteral("design-none"));
    ASSERT_TRUE(test::processEventsUntil([this] { return rowOf("design-none") < 0; }));
    EXPECT_EQ(ids(), (QStringList{"untitled", "budget-low", "budget-high", "design-medium"}));
    // An id without a row is ignored: nothing is removed or ticked and nothing fails.
    panel.remove(QStringLiteral("no such item"));
    panel.toggle(QStringLiteral("no such item"));
    EXPECT_EQ(panel.rows()->rowCount(), 4);
    EXPECT_EQ(resets.size(), 0);
}
