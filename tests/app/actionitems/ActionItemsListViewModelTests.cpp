/*
 * Checks how a list of action items is filtered, searched, sorted, grouped and described when
 * empty, with no screen involved. The fixture encodes a list into the preferences, builds a
 * service that reads it from there and puts a view model on top, so a test starts from a known
 * list without first storing documents. The tests then set one choice at a time and compare ids in
 * order. Failed writes, deleted recordings and change signals are covered as well, and the sort
 * option's raw values, titles and symbols come last.
 */
#include "app/actionitems/ActionItemsListViewModel.h"
#include "app/shell/AppServices.h"
#include "support/WithServices.h"

#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "platform/system/LogCapture.h"
#include "services/CloudRecordings.h"
#include "services/StoreAccessRules.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A fixed instant in UTC, so creation times and due dates built from it give the same order on any
// machine and in any time zone.
const QDateTime base(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

// What a test needs to say about an item; the defaults leave the rest unset. An absent
// recordingTitle and one that is present but empty are different cases, which the grouping test
// relies on.
struct ItemSpec
{
    const char *id;
    int createdMinute;
    std::optional<int> dueDay = std::nullopt;
    std::optional<ActionItemPriority> priority = std::nullopt;
    std::optional<QString> recordingTitle = std::nullopt;
    bool isCompleted = false;
};

// Each item gets the same recordingId and chatId and a text made from its id, so a test that needs
// a difference in those fields changes the returned item itself.
ActionItem makeItem(const ItemSpec &spec)
{
    ActionItem item;
    item.id = QString::fromLatin1(spec.id);
    item.recordingId = QStringLiteral("rec");
    item.chatId = QStringLiteral("chat-1");
    item.text = QStringLiteral("Task ") + item.id;
    item.createdAt = base.addSecs(60 * spec.createdMinute);
    item.updatedAt = item.createdAt;
    // Days count from base, so dueDay 3 gives noon UTC on 4 May 2026. Without a dueDay the item
    // stays undated, which sorting treats as its own case.
    if (spec.dueDay)
        item.dueDate = base.addDays(*spec.dueDay);
    item.priority = spec.priority;
    item.recordingTitle = spec.recordingTitle;
    item.isCompleted = spec.isCompleted;
    return item;
}

QStringList idsOf(const QList<ActionItem> &items)
{
    QStringList ids;
    for (const ActionItem &item : items)
        ids.append(item.id);
    return ids;
}

class ActionItemsListViewModelTest : public test::WithServices<AppServices>
{
protected:
    // A view model over a service whose list is `items` (from its cache).
    ActionItemsListViewModel &modelWith(const QList<ActionItem> &items, CloudRecordings *recordings = nullptr)
    {
        // The old view model refers to the old service, so it has to go before m_service is
        // replaced below. It also means that a second call in a test ends the model whose
        // reference the first call returned.
        m_model.reset();
        // Both preferences are written before the service is constructed, because its list is to
        // come from them. The owner entry has to name the same uid the service is built with.
        environment().preferences().setValue(QString::fromLatin1(ActionItemService::cacheKey),
                                             QString::fromUtf8(ActionItem::encodeJsonArray(items)));
        environment().preferences().setValue(QString::fromLatin1(ActionItemService::cacheOwnerKey), uid);
        m_service = std::make_unique<ActionItemService>(uid, services().store());
        m_model = std::make_unique<ActionItemsListViewModel>(*m_service, recordings);
        // A new view model starts on pending items, which would hide completed ones from tests
        // that are not about the filter.
        m_model->setSelectedFilter(ActionItemFilter::all);
        return *m_model;
    }

    const QString uid = QStringLiteral("ann");
    // Declared before m_model, so that it is destroyed after it: the view model refers to this
    // service until its own end.
    std::unique_ptr<ActionItemService> m_service;
    std::unique_ptr<ActionItemsListViewModel> m_model;
};

TEST_F(ActionItemsListViewModelTest, StartsOnPendingItemsNewestFirst)
{
    // Built by hand because modelWith switches the filter to all, and the starting filter is one
    // of the things checked here.
    ActionItemService service(uid, services().store());
    ActionItemsListViewModel model(service);
    EXPECT_EQ(model.selectedFilter(), ActionItemFilter::pending);
    EXPECT_EQ(model.sortOption(), ActionItemsSortOption::dateDesc);
    EXPECT_EQ(model.searchText(), QString());
    EXPECT_FALSE(model.selectedRecordingId());
    EXPECT_FALSE(model.isLoading());
}

TEST_F(ActionItemsListViewModelTest, FiltersBySelectedChatAndSearchText)
{
    // Three items match a search through three different fields: the assignee, the recording title
    // and the text. The fourth differs by its chat.
    ActionItem byAssignee = makeItem({"assigned", 1});
    byAssignee.assignee = QStringLiteral("Grace Hopper");
    ActionItem byTitle = makeItem({"titled", 2, {}, {}, QStringLiteral("Budget REVIEW")});
    ActionItem byText = makeItem({"texted", 3});
    byText.text = QStringLiteral("send the review notes");
    ActionItem otherChat = makeItem({"other", 4});
    otherChat.chatId = QStringLiteral("chat-2");
    otherChat.text = QStringLiteral("review elsewhere");
    ActionItemsListViewModel &model = modelWith({byAssignee, byTitle, byText, otherChat});

    struct Case
    {
        const char *search;
        QStringList found;
    };
    // The search ignores case and is taken literally. With a leading space, "Budget REVIEW" and
    // "send the review notes" still match, but "review elsewhere" does not, because nothing stands
    // before its first word.
    const Case cases[] = {
        {"", {"assigned", "titled", "texted", "other"}},
        {"REVIEW", {"titled", "texted", "other"}},
        {"hopper", {"assigned"}},
        {" review", {"titled", "texted"}}, // the space is part of the search
        {"nothing like it", {}},
    };
    for (const Case &c : cases) {
        model.setSearchText(QString::fromLatin1(c.search));
        EXPECT_EQ(idsOf(model.filteredItems()), c.found) << c.search;
    }

    model.setSearchText(QStringLiteral("review"));
    // The selected id is compared with the item's chatId, not its recordingId, which is "rec" for
    // all four. Of the three items in chat-1, "assigned" does not contain the search text, so two
    // are left.
    model.setSelectedRecordingId(QStringLiteral("chat-1"));
    EXPECT_EQ(idsOf(model.filteredItems()), (QStringList{"titled", "texted"}));

    model.setSearchText({});
    model.setSelectedRecordingId(std::nullopt);
    // None of the four items is completed, so the status alone empties the list even with no
    // search and no chat selected.
    model.setSelectedFilter(ActionItemFilter::completed);
    EXPECT_TRUE(model.filteredItems().isEmpty());
}

TEST_F(ActionItemsListViewModelTest, SortsStablyByTheChosenOrder)
{
    using P = ActionItemPriority;
    ActionItemsListViewModel &model = modelWith({
        makeItem({"a", 5, 3, P::low}),
        makeItem({"b", 5, std::nullopt, std::nullopt}),
        makeItem({"c", 9, 3, P::high}),
        makeItem({"d", 1, 1, P::medium}),
        makeItem({"e", 7, std::nullopt, P::high}),
        makeItem({"f", 8, std::nullopt, P::low}),
    });
    struct Case
    {
        ActionItemsSortOption option;
        QStringList order;
    };
    // Creation minutes are a 5, b 5, c 9, d 1, e 7, f 8. By priority the high items c and e come
    // first, then d, then the low ones, f (8) before a (5) although a stands earlier in the list,
    // and b without a priority last.
    const Case cases[] = {
        // a and b were created at the same instant: they keep the list's order.
        {ActionItemsSortOption::dateDesc, {"c", "f", "e", "a", "b", "d"}},
        // Same due date: newest created first; undated last, newest first.
        {ActionItemsSortOption::dueDateAsc, {"d", "c", "a", "f", "e", "b"}},
        {ActionItemsSortOption::priorityDesc, {"c", "e", "d", "f", "a", "b"}},
    };
    // The cases share one model, so each order also has to come out right when another option was
    // chosen before it.
    for (const Case &c : cases) {
        model.setSortOption(c.option);
        EXPECT_EQ(idsOf(model.sortedItems()), c.order) << rawValue(c.option).toStdString();
    }
}

TEST_F(ActionItemsListViewModelTest, GroupsByRecordingTitleNewestGroupFirst)
{
    using P = ActionItemPriority;
    // Groups are ordered by their newest item: untitled 9, Budget 6, Standup 4, empty title 3. An
    // absent title goes under "Unknown Recording", whereas a present but empty one keeps the empty
    // string as its key.
    ActionItemsListViewModel &model = modelWith({
        makeItem({"old-budget", 1, {}, P::high, QStringLiteral("Budget")}),
        makeItem({"new-budget", 6, {}, P::low, QStringLiteral("Budget")}),
        makeItem({"untitled", 9, {}, P::low}),
        makeItem({"empty-title", 3, {}, P::low, QString()}),
        makeItem({"standup", 4, {}, P::medium, QStringLiteral("Standup")}),
    });
    // Sorting by priority puts the high item of "Budget" first overall, so the keys below show
    // that the group order follows creation time and not the chosen sort.
    model.setSortOption(ActionItemsSortOption::priorityDesc);

    EXPECT_EQ(model.sortedGroupKeys(), (QStringList{"Unknown Recording", "Budget", "Standup", ""}));
    const QHash<QString, QList<ActionItem>> groups = model.itemsByRecording();
    EXPECT_EQ(groups.size(), 4);
    // Within a group the chosen order holds (high before low here).
    EXPECT_EQ(idsOf(groups.value(QStringLiteral("Budget"))), (QStringList{"old-budget", "new-budget"}));
    EXPECT_EQ(idsOf(groups.value(QStringLiteral("Unknown Recording"))), QStringList{"untitled"});
}

// Deleting a recording leaves its room and its action items: they stay
// listed, in a group that says their recording was deleted.
TEST_F(ActionItemsListViewModelTest, ADeletedRecordingsItemsStayUnderAGroupThatSaysSo)
{
    CloudRecordings recordings(uid, services().store());
    // Created one minute after "kept", so its group comes first both before and after the label
    // changes, and the two key lists differ in the label alone.
    ActionItem gone = makeItem({"gone", 2, {}, {}, QStringLiteral("Budget")});
    gone.recordingId = QStringLiteral("rec-gone");
    ActionItemsListViewModel &model =
        modelWith({gone, makeItem({"kept", 1, {}, {}, QStringLiteral("Standup")})}, &recordings);
    ASSERT_EQ(model.sortedGroupKeys(), (QStringList{"Budget", "Standup"}));
    // Connected after the model is set up, so that what it counts comes from forgetting the
    // recording.
    QSignalSpy changed(&model, &ActionItemsListViewModel::changed);

    test::runTask(recordings.forgetRecording(QStringLiteral("rec-gone")));

    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(model.sortedGroupKeys(), (QStringList{"Budget (recording deleted)", "Standup"}));
    EXPECT_EQ(idsOf(model.itemsByRecording().value(QStringLiteral("Budget (recording deleted)"))), QStringList{"gone"});
    EXPECT_EQ(model.sortedItems().size(), 2);
}

TEST_F(ActionItemsListViewModelTest, EmptyStateTextsFollowTheListAndFilter)
{
    struct Case
    {
        ActionItemFilter filter;
        bool recordingSelected;
        const char *title;
        const char *message;
    };
    // A selected recording changes the title under the all filter alone: with dueToday it is still
    // "No tasks due today". The message follows the filter in each row.
    const Case withItems[] = {
        {ActionItemFilter::all, false, "No action items", "Try adjusting your filters"},
        {ActionItemFilter::all, true, "No action items for this recording", "Try adjusting your filters"},
        {ActionItemFilter::pending, false, "No pending tasks", "All tasks have been completed!"},
        {ActionItemFilter::completed, false, "No completed tasks", "Complete some tasks to see them here"},
        {ActionItemFilter::overdue, false, "No overdue tasks", "Great job! You're on top of everything"},
        {ActionItemFilter::dueToday, true, "No tasks due today", "No tasks are scheduled for today"},
    };
    // The one item is pending, so the pending case has a row to show and still gets "No pending
    // tasks". The texts depend on the filter and on whether the service has items, not on what the
    // filter left over.
    ActionItemsListViewModel &model = modelWith({makeItem({"a", 1})});
    for (const Case &c : withItems) {
        model.setSelectedFilter(c.filter);
        model.setSelectedRecordingId(c.recordingSelected ? std::optional<QString>(QStringLiteral("x")) : std::nullopt);
        EXPECT_EQ(model.emptyStateTitle(), QLatin1String(c.title));
        EXPECT_EQ(model.emptyStateMessage(), QLatin1String(c.message));
    }

    // This replaces the fixture's view model, so the reference named model must not be used from
    // here on.
    ActionItemsListViewModel &empty = modelWith({});
    // With no items at all the filter stops mattering: each one gives the same title and message.
    for (const ActionItemFilter filter : allActionItemFilters()) {
        empty.setSelectedFilter(filter);
        EXPECT_TRUE(empty.sortedItems().isEmpty());
        EXPECT_TRUE(empty.sortedGroupKeys().isEmpty());
        EXPECT_EQ(empty.emptyStateTitle(), QStringLiteral("No action items yet"));
        EXPECT_EQ(empty.emptyStateMessage(),
                  QStringLiteral("Action items will appear here when extracted from your recordings"));
    }
}

TEST_F(ActionItemsListViewModelTest, FailedRowActionsAreOnlyLogged)
{
    // Nobody is signed in to the store, so its rules refuse both writes.
    installAccessRules(services().store());
    ActionItemsListViewModel &model = modelWith({makeItem({"a", 1})});
    // Has to exist before the two actions run, since it is their log lines that are checked.
    LogCapture log;
    EXPECT_NO_THROW(test::runTask(model.toggleCompletion(makeItem({"a", 1}))));
    EXPECT_NO_THROW(test::runTask(model.deleteItem(makeItem({"a", 1}))));
    const QString refused = store::StoreError::permissionDenied().description();
    EXPECT_TRUE(log.contains(QStringLiteral("Error toggling completion: ") + refused))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error deleting item: ") + refused));
    // A refused write leaves the list as it was: the item is neither removed nor, judging by the
    // log, silently lost.
    EXPECT_EQ(idsOf(model.filteredItems()), QStringList{"a"});
}

TEST_F(ActionItemsListViewModelTest, ChoicesNotifyOnlyWhenTheyChange)
{
    ActionItemsListViewModel &model = modelWith({});
    // Created after modelWith, which sets the filter and could otherwise add a signal to the
    // count.
    QSignalSpy changed(&model, &ActionItemsListViewModel::changed);
    model.setSortOption(ActionItemsSortOption::dueDateAsc);
    model.setSortOption(ActionItemsSortOption::dueDateAsc);
    model.setSearchText(QStringLiteral("x"));
    model.setSearchText(QStringLiteral("x"));
    // The sort goes from dateDesc to dueDateAsc and the search from empty to "x", one signal each;
    // the repeated calls add none.
    EXPECT_EQ(changed.count(), 2);
}

TEST(ActionItemsSortOptionTest, RawValuesTitlesAndSymbols)
{
    const QStringList raws{"dateDesc", "dueDateAsc", "priorityDesc"};
    const QStringList titles{"Date (Newest)", "Due Date (Soonest)", "Priority (High First)"};
    const QStringList symbols{"clock", "calendar", "exclamationmark.3"};
    // An assertion rather than an expectation, because the loop below reads positions 0 to 2.
    ASSERT_EQ(allActionItemsSortOptions().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const ActionItemsSortOption option = allActionItemsSortOptions().at(i);
        EXPECT_EQ(rawValue(option), raws.at(i));
        EXPECT_EQ(title(option), titles.at(i));
        EXPECT_EQ(symbolName(option), symbols.at(i));
        EXPECT_EQ(actionItemsSortOptionFromRawValue(raws.at(i)), option);
    }
    // Raw values are matched with their case, so a capital first letter gives no option.
    EXPECT_FALSE(actionItemsSortOptionFromRawValue(QStringLiteral("DateDesc")));
}

} // namespace
