// The library window's keys: Ctrl+F puts the focus in the search field and
// Escape there clears the search; Delete on a selected row asks first. A row
// shows its list row's roles, its group with the edition's symbol. The
// sidebar entries of windows still to come are disabled and look it; the
// "Action Items" entry shows the action-items panel in the list column.

#include "RecordingWindowFixture.h"

#include "app/library/LibraryViewModel.h"
#include "app/library/RecordingListModel.h"
#include "app/recording/RecordingTourModel.h"
#include "app/shell/CaretBlinkLimit.h"
#include "app/shell/Icons.h"
#include "models/NotificationNames.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/Environment.h"
#include "platform/system/NotificationCenter.h"
#include "platform/system/Preferences.h"
#include "services/AccountSession.h"
#include "services/ActionItemService.h"
#include "services/TaskManager.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quorvel;

// Drives the library window with synthesized keys, clicks and notifications, then checks the
// result both in the LibraryViewModel and in the QML items found by object name. A test loads the
// library through the fixture, gives it the recordings it needs, and lets the event loop run with
// settle or processEventsUntil before it reads what arrives later. The helpers walk the visual
// tree, where list rows and popups hang. Many tests end by requiring m_warnings to be empty, so a
// warning gathered on the way fails a test whose other checks pass.
class LibraryViewTest : public test::RecordingWindowFixture
{
protected:
    // The item named `objectName` in the scene under `root`, popups' included.
    static QQuickItem *sceneItem(QQuickItem *root, const char *objectName)
    {
        // Goes depth first through childItems, the visual tree: a child is compared before its own
        // descendants, and the first match in that order wins. The root itself is not compared,
        // and it must not be null.
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == QLatin1String(objectName))
                return child;
            if (QQuickItem *found = sceneItem(child, objectName))
                return found;
        }
        return nullptr;
    }

    // The part named `objectName` of the list's first row that has one (the
    // rows are items of the list, not QObject children of the view).
    QQuickItem *rowPart(const char *objectName) const
    {
        // A list view parents its rows to its contentItem. It is fetched again on each call, since
        // rows come and go with the model; the library must be loaded already.
        const auto *rows = child("recordingList")->property("contentItem").value<QQuickItem *>();
        // Children without the part are passed over. The order is that of the child items, not of
        // the rows on screen, so the answer is only definite while one row has the part, as with
        // the single recording of the test that uses this.
        for (const QQuickItem *row : rows->childItems()) {
            if (auto *part = row->findChild<QQuickItem *>(QLatin1String(objectName)))
                return part;
        }
        return nullptr;
    }

    // Clicks the list's row of library item `id`.
    void clickRow(const QString &id)
    {
        // Only rows that the list has built have an item here, so a row scrolled far out of view
        // may not be found.
        const auto *rows = child("recordingList")->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *row : rows->childItems()) {
            // A child that is no row lacks the property and yields an empty string, which matches
            // no real id.
            if (row->property("recordingId").toString() == id) {
                click(row);
                settle(50);
                return;
            }
        }
        // This records a failure but does not end the test: returning from a helper would not stop
        // its caller, so the caller's later checks still run.
        ADD_FAILURE() << "no row for " << id.toStdString();
    }

    // The id of the recording that the detail column shows. A window that is missing or hidden
    // counts as showing nothing, even if it still holds an id.
    QString shownRecording() const
    {
        const QQuickItem *window = child("recordingWindow");
        return window && window->isVisible() ? window->property("sourceId").toString() : QString();
    }

    // Sends one key click per character to whatever item has the focus, so the field must be
    // focused first. A character outside Latin-1 turns into 0, so the texts must stay within it.
    void type(const QString &text)
    {
        for (const QChar character : text)
            QTest::keyClick(window(), character.toLatin1());
    }
};

// The notification stands in for the key press, so this covers what the command does and not the
// shortcut's own binding.
TEST_F(LibraryViewTest, CtrlFFocusesTheSearchAndEscapeClearsIt)
{
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    services().notifications().post(QString(NotificationNames::focusSearch));
    settle(50);
    ASSERT_TRUE(child("searchField")->hasActiveFocus());

    type("budget");
    EXPECT_EQ(view->searchText(), "budget");
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_EQ(view->searchText(), "");
    EXPECT_EQ(child("searchField")->property("text").toString(), "");
    // Typing once more after the clear matters: a link between field and view model that the clear
    // had cut would leave both empty and show up only at the next key.
    type("q");
    EXPECT_EQ(view->searchText(), "q") << "the field still follows the search after a clear";
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// A focused field's caret blinks, and each blink draws the window. Once the
// user has given no input for a while the caret stands still, so a window at
// rest draws nothing; the next key brings the blinking back.
TEST_F(LibraryViewTest, AFocusedFieldStopsBlinkingWhileTheUserIsIdle)
{
    // Made with the fixture's clock, so the test can let idle time pass by moving that clock
    // instead of waiting. It has to live through the whole test to have its effect.
    CaretBlinkLimit blinkLimit(clock());
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    services().notifications().post(QString(NotificationNames::focusSearch));
    settle(50);
    ASSERT_TRUE(child("searchField")->hasActiveFocus());
    int frames = 0;
    QObject::connect(window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    // The frames drawn in a stretch of more than two half blinks, once what
    // the last step set off has been drawn.
    const auto framesAtRest = [&] {
        // Lets the frames caused by the previous step go by before the counter is reset, or they
        // would be counted as blinks.
        settle(150);
        frames = 0;
        // The flash time is a full cycle of caret on and caret off, so half of it lies between two
        // changes. With a flash time of 1000 ms this waits 2 * 1000 / 2 + 200 = 1200 ms, which
        // covers two changes at 500 ms each with some time over.
        settle(2 * QGuiApplication::styleHints()->cursorFlashTime() / 2 + 200);
        return frames;
    };
    // A platform may report 0 for a caret that does not blink; the counts below would then say
    // nothing about the limit.
    ASSERT_GT(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    EXPECT_GT(framesAtRest(), 0) << "the caret blinks while the user types";

    // Only the test's clock moves here. The frame count afterwards still runs in real time, as the
    // caret's own timer does.
    clock().advance(CaretBlinkLimit::blinkingTime);
    EXPECT_FALSE(blinkLimit.isBlinking());
    EXPECT_EQ(framesAtRest(), 0) << "the caret stands still at rest";
    // The caret must come to rest in its visible half. No frames drawn would also be true of a
    // caret stuck in the hidden half, which would leave the focused field without one.
    EXPECT_TRUE(child("searchField")->property("cursorVisible").toBool());

    type("b");
    EXPECT_TRUE(blinkLimit.isBlinking());
    EXPECT_GT(framesAtRest(), 0) << "a key brings the blinking back";
    EXPECT_EQ(view->searchText(), "b");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(LibraryViewTest, DeleteOnASelectedRowAsksFirst)
{
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    // The file goes straight into the recordings folder, and the refresh after it makes the
    // library list it. Its name without the extension becomes the recording's id, which the
    // selection is compared with below.
    test::writeSineWav(manager().recordingsFolder() + "/alpha.m4a", 8000, 1, 0.5);
    test::runTask(manager().refreshRecordings(false, true));
    settle(50);
    QQuickItem *list = child("recordingList");
    ASSERT_TRUE(list && list->isVisible());

    // Pressed before anything is selected: Delete must then do nothing, so this check has to come
    // ahead of the click.
    QTest::keyClick(window(), Qt::Key_Delete);
    EXPECT_FALSE(view->hasPendingDelete()) << "nothing selected";
    // A point 20 below the list's top edge and halfway across, which falls in the first row. QTest
    // clicks at window positions, so it is mapped from the list's coordinates to the scene's.
    const QPointF firstRow = list->mapToScene(QPointF(list->width() / 2, 20));
    QTest::mouseClick(window(), Qt::LeftButton, {}, firstRow.toPoint());
    settle(50);
    ASSERT_EQ(view->selection(), "alpha");
    QTest::keyClick(window(), Qt::Key_Delete);
    EXPECT_TRUE(view->hasPendingDelete());
    EXPECT_TRUE(QFile::exists(manager().recordingsFolder() + "/alpha.m4a")) << "only asked";
    // It says what deleting does: a copy another computer took from the
    // sync folder is not deleted, nor are the recording's action items.
    const QObject *alert = window()->findChild<QObject *>("deleteRecordingAlert");
    ASSERT_TRUE(alert);
    const QString message = alert->property("message").toString();
    EXPECT_FALSE(message.contains("all your devices")) << message.toStdString();
    EXPECT_TRUE(message.contains("another computer that already copied it keeps its copy")) << message.toStdString();
    EXPECT_TRUE(message.contains("Its action items stay")) << message.toStdString();
    keep(render(), QStringLiteral("library-delete-confirmation"));
}

// By keyboard alone: Tab reaches the sidebar and the list; in the list the
// arrows, Home and End select, Return goes into the recording's window, the
// Menu key and Shift+F10 open the row's menu, F2 renames; in the sidebar the
// arrows choose the entry.
TEST_F(LibraryViewTest, TheListAndTheSidebarAreWorkedByKeys)
{
    // Marks the recording tour as already shown, before the library loads. The steps below depend
    // on where the keyboard focus is, and a tour on top of the window could take it.
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    view->setSession(signIn());
    const QStringList ids = {"alpha", "beta", "gamma"};
    for (const QString &id : ids)
        addRecording(id);
    settle(50);
    ASSERT_EQ(view->list()->rowCount(), 3);
    const QQuickItem *list = child("recordingList");
    const auto focusedName = [&] {
        return window()->activeFocusItem() ? window()->activeFocusItem()->objectName() : QString();
    };
    // Starts the Tab chain at a known place. The Tab reason makes Qt Quick treat the focus as
    // gained by keyboard, which matters to controls that draw a focus mark only then.
    child("allRecordingsRow")->forceActiveFocus(Qt::TabFocusReason);
    // The limit of 30 presses ends the loop if Tab never gets to the list; the assertion after it
    // then reports that.
    for (int presses = 0; presses < 30 && !list->hasActiveFocus(); ++presses)
        QTest::keyClick(window(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasActiveFocus()) << "Tab reaches the list";

    struct Step
    {
        Qt::Key key;
        int row;
    };
    // Traced over three rows with nothing selected: Down takes row 0, Down row 1, End row 2, Up
    // row 1 and Home row 0. Each step starts from the row the one before it reached, so the order
    // matters.
    const Step steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Up, 1}, {Qt::Key_Home, 0}};
    for (const Step &step : steps) {
        QTest::keyClick(window(), step.key);
        // The expected id is read from the shown order, because the list need not show the
        // recordings in the order they were added.
        EXPECT_EQ(view->selection(), view->shownItems().at(step.row).id())
            << QKeySequence(step.key).toString().toStdString();
    }
    settle(50);
    keep(render(), QStringLiteral("library-list-focus"));

    const QKeyCombination menuKeys[] = {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)};
    for (const QKeyCombination keys : menuKeys) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        QTest::keyClick(window(), keys.key(), keys.keyboardModifiers());
        settle(50);
        // The menu is a popup and not a child of the list, so it is searched for from the window's
        // content item.
        const QQuickItem *deleteItem = sceneItem(window()->contentItem(), "deleteRowItem");
        ASSERT_TRUE(deleteItem);
        EXPECT_TRUE(deleteItem->isVisible()) << "the row's menu opens";
        QTest::keyClick(window(), Qt::Key_Escape);
        settle(50);
        EXPECT_FALSE(deleteItem->isVisible());
        EXPECT_TRUE(list->hasActiveFocus()) << "the focus is back on the list";
    }

    QTest::keyClick(window(), Qt::Key_F2);
    settle(50);
    EXPECT_EQ(focusedName(), "renameField") << "F2 renames the selected recording";
    QTest::keyClick(window(), Qt::Key_Escape);
    settle(50);
    // The focus is put back on the list by hand, so that the Return step does not depend on where
    // cancelling the rename leaves it.
    child("recordingList")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    settle(50);
    EXPECT_EQ(focusedName(), "headerTitle")
        << "Return goes into the recording's window, not " << window()->activeFocusItem()->metaObject()->className();
    keep(render(), QStringLiteral("recording-title-focus"));

    QQuickItem *allRecordings = child("allRecordingsRow");
    ASSERT_TRUE(allRecordings);
    allRecordings->forceActiveFocus(Qt::TabFocusReason);
    // One press of Down has to move the focus and change the filter too: the sidebar's choice
    // follows the focus, with no Return needed.
    QTest::keyClick(window(), Qt::Key_Down);
    EXPECT_EQ(focusedName(), "actionItemsRow");
    EXPECT_EQ(view->filter(), LibraryViewModel::Filter::ActionItems);
    keep(render(), QStringLiteral("sidebar-focus"));
    QTest::keyClick(window(), Qt::Key_Up);
    EXPECT_EQ(focusedName(), "allRecordingsRow");
    EXPECT_EQ(view->filter(), LibraryViewModel::Filter::All);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// The action-item lists, the Action Items panel and a recording's Tasks
// tab, answer the recording list's keys: Tab reaches the list, the arrows,
// Home and End move its current row, which shows the focus; Return ticks
// the row off and Space too, the Menu key and Shift+F10 open the row's
// menu, Delete asks before it deletes. A screen reader hears each row as a
// list item named by its text, checked when done.
TEST_F(LibraryViewTest, TheActionItemListsAreWorkedByTheListKeys)
{
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    view->setSession(signIn());
    addRecording("alpha");
    const QString chatId = addRoom("alpha", QStringLiteral("Budget review"), QStringLiteral("We met."));
    QList<ActionItem> stored;
    // Enough that the Tasks tab still lists three once the panel has ticked
    // off two and deleted one.
    for (int number = 1; number <= 8; ++number) {
        const QString text = QStringLiteral("Action %1").arg(number);
        ActionItem item;
        item.id = QStringLiteral("action-%1").arg(number);
        item.recordingId = QStringLiteral("alpha");
        item.chatId = chatId;
        item.recordingTitle = QStringLiteral("Budget review");
        item.text = text;
        // The item is appended only after this, so the size counts the items before it: the first
        // is dated now, the second 60 seconds earlier and the eighth 420 seconds earlier. No two
        // share an age, which gives a sort by date a definite order.
        item.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * stored.size());
        item.updatedAt = item.createdAt;
        item.createdBy = m_uid;
        stored.append(item);
    }
    test::runTask(ActionItemService::saveActionItems(services().store(), services().authClient(), stored));
    ActionItemService *service = m_session->actionItemService();
    // The items were written to the store, and the service learns of them through events. Waiting
    // for all eight keeps the lookups below from running on a partly filled list.
    ASSERT_TRUE(test::processEventsUntil([&] { return service->actionItems().size() == stored.size(); }));
    // Searches the service's current list on each call and hands out a copy, so a caller sees the
    // latest state and holds nothing that an update could replace. No value means that the item is
    // gone.
    const auto storedItem = [&](const QString &id) -> std::optional<ActionItem> {
        for (const ActionItem &item : service->actionItems()) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    };
    const auto showsFocusRing = [](const QQuickItem *row) {
        const QList<QQuickItem *> parts = row->childItems();
        // The class name of a type defined in QML carries a generated suffix, so only its
        // beginning can be compared. Just the row's direct children are looked at.
        return std::any_of(parts.begin(), parts.end(), [](const QQuickItem *part) {
            return QString::fromLatin1(part->metaObject()->className()).startsWith("FocusRing") && part->isVisible();
        });
    };

    // What differs between the two lists; the loop below runs the same steps on both. The strings
    // are object names, looked up only once show has brought the list up.
    struct ActionItemList
    {
        const char *name;
        std::function<void()> show;
        // Where the Tab chain starts, before the list.
        const char *start;
        const char *list;
    };
    const ActionItemList lists[] = {
        {"the Action Items panel", [&] { view->selectFilter(LibraryViewModel::Filter::ActionItems); }, "actionItemsRow",
         "actionItemList"},
        {"the Tasks tab",
         [&] {
             view->selectFilter(LibraryViewModel::Filter::All);
             view->setSelection(QStringLiteral("alpha"));
             settle(50);
             // An assertion that fails in here leaves only the lambda, not the test. That form of
             // assertion needs a function returning void, which is why show returns nothing.
             QQuickItem *tasks = sceneItem(window()->contentItem(), "tab3");
             ASSERT_TRUE(tasks);
             tasks->forceActiveFocus(Qt::TabFocusReason);
             QTest::keyClick(window(), Qt::Key_Space);
         },
         "tab3", "itemList"},
    };
    for (const ActionItemList &entry : lists) {
        SCOPED_TRACE(entry.name);
        entry.show();
        settle(50);
        QQuickItem *list = sceneItem(window()->contentItem(), entry.list);
        ASSERT_TRUE(list && list->isVisible());
        // Three rows are the fewest for which the moves below tell first, middle and last apart:
        // last is then 2 and last - 1 is 1.
        ASSERT_TRUE(test::processEventsUntil([&] { return list->property("count").toInt() >= 3; }));
        sceneItem(window()->contentItem(), entry.start)->forceActiveFocus(Qt::TabFocusReason);
        for (int presses = 0; presses < 30 && !list->hasActiveFocus(); ++presses)
            QTest::keyClick(window(), Qt::Key_Tab);
        ASSERT_TRUE(list->hasActiveFocus()) << "Tab reaches the list";
        // Read afresh at each use, since ticking off or deleting a row can make another item the
        // current one.
        const auto current = [&] { return list->property("currentItem").value<QQuickItem *>(); };
        const auto currentId = [&] { return current() ? current()->property("itemId").toString() : QString(); };

        const int last = list->property("count").toInt() - 1;
        // With eight rows, last is 7 and the moves end on rows 0, 1, 7, 6, 0 and 0. The final Up
        // is pressed on the first row already and must stay there, not wrap round to the end.
        const std::pair<Qt::Key, int> moves[] = {{Qt::Key_Home, 0},      {Qt::Key_Down, 1}, {Qt::Key_End, last},
                                                 {Qt::Key_Up, last - 1}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}};
        for (const auto &[key, row] : moves) {
            QTest::keyClick(window(), key);
            EXPECT_EQ(list->property("currentIndex").toInt(), row) << QKeySequence(key).toString().toStdString();
        }
        // Moves to the second row, so the steps that follow act on a row with a neighbour on
        // either side.
        QTest::keyClick(window(), Qt::Key_Down);
        settle(50);
        ASSERT_TRUE(current());
        EXPECT_TRUE(showsFocusRing(current())) << "the current row shows the focus";
        keep(render(), QStringLiteral("action-item-list-focus-%1").arg(entry.list));
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(current());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        // Only the beginning is compared, as the spoken name may go on after the item's text.
        EXPECT_TRUE(row->text(QAccessible::Name).startsWith(storedItem(currentId())->text))
            << row->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(row->state().checkable);
        EXPECT_FALSE(row->state().checked);

        // Return and Space tick the current row off; the list keeps the
        // focus and a current row.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            // The id is taken before the key is sent, because ticking the item off may move the
            // current row to another item. The wait must ask about the item that was ticked.
            const QString id = currentId();
            ASSERT_FALSE(id.isEmpty());
            QTest::keyClick(window(), key);
            EXPECT_TRUE(test::processEventsUntil([&] { return storedItem(id) && storedItem(id)->isCompleted; }))
                << QKeySequence(key).toString().toStdString() << " ticks " << id.toStdString() << " off";
            settle(50);
            EXPECT_TRUE(list->hasActiveFocus());
            EXPECT_TRUE(current() && showsFocusRing(current()));
        }

        const QKeyCombination menuKeys[] = {QKeyCombination(Qt::Key_Menu),
                                            QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)};
        for (const QKeyCombination keys : menuKeys) {
            SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
            QTest::keyClick(window(), keys.key(), keys.keyboardModifiers());
            const QQuickItem *deleteItem = nullptr;
            // The lookup is repeated inside the wait, as the menu's item may not exist until the
            // menu has opened. The pointer it leaves behind is used again to see the menu close.
            EXPECT_TRUE(test::processEventsUntil([&] {
                deleteItem = sceneItem(window()->contentItem(), "deleteActionItem");
                return deleteItem && deleteItem->isVisible();
            })) << "the row's menu opens";
            ASSERT_TRUE(deleteItem);
            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_TRUE(test::processEventsUntil([&] { return !deleteItem->isVisible() && list->hasActiveFocus(); }))
                << "the menu closes and the focus is back on the list";
        }

        // Delete asks; Escape keeps the item, Delete in the alert deletes it.
        const QString id = currentId();
        // Both passes ask about the same id, so the cancelled one must come first: once the item
        // is deleted there is nothing left to ask about.
        for (const bool confirmed : {false, true}) {
            QTest::keyClick(window(), Qt::Key_Delete);
            settle(50);
            QQuickItem *cancel = sceneItem(window()->contentItem(), "deleteActionItemAlertCancelButton");
            ASSERT_TRUE(cancel && cancel->isVisible()) << "Delete asks first";
            // Cancel holds the focus when the alert opens, so a Return pressed in haste keeps the
            // item. It is also why a single Tab followed by Return confirms.
            EXPECT_TRUE(cancel->hasActiveFocus());
            EXPECT_TRUE(storedItem(id)) << "only asked";
            if (confirmed) {
                QTest::keyClick(window(), Qt::Key_Tab);
                QTest::keyClick(window(), Qt::Key_Return);
            } else {
                QTest::keyClick(window(), Qt::Key_Escape);
            }
            settle(50);
            EXPECT_FALSE(cancel->isVisible());
            // The wait returns whether its condition came true in time, so it must equal
            // confirmed. The kept case waits for something that must not happen and always uses up
            // its limit, which is why that is 200 and not 2000.
            EXPECT_EQ(test::processEventsUntil([&] { return !storedItem(id); }, confirmed ? 2000 : 200), confirmed)
                << (confirmed ? "deleted" : "kept");
            EXPECT_TRUE(list->hasActiveFocus()) << "the focus is back on the list";
        }
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// A deleted row takes the selection with it, not the keyboard's focus: the
// list keeps it and shows it round the whole list until Down selects the
// first row, which then shows it.
TEST_F(LibraryViewTest, AfterADeleteTheListKeepsTheFocusAndShowsIt)
{
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    view->setSession(signIn());
    addRecording("alpha");
    addRecording("beta");
    settle(50);
    QQuickItem *list = child("recordingList");
    QQuickItem *listRing = child("listFocusRing");
    ASSERT_TRUE(list && listRing);
    // Focus alone is not enough for this test: the Tab reason marks it as keyboard focus, and Home
    // then selects the first row.
    list->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Home);
    ASSERT_FALSE(view->selection().isEmpty());
    EXPECT_FALSE(listRing->isVisible()) << "the selected row shows the focus";

    QTest::keyClick(window(), Qt::Key_Delete);
    settle(50);
    ASSERT_TRUE(view->hasPendingDelete());
    // The same path through the alert as a keyboard user takes: one Tab to the confirming button,
    // then Return.
    QTest::keyClick(window(), Qt::Key_Tab);
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(test::processEventsUntil([&] { return view->list()->rowCount() == 1; }));
    settle(50);
    EXPECT_TRUE(view->selection().isEmpty());
    // Compares the window's focus item itself. A focus scope also reports active focus when
    // something inside it holds the focus, so hasActiveFocus would be the weaker check.
    EXPECT_EQ(window()->activeFocusItem(), list);
    EXPECT_TRUE(listRing->isVisible()) << "the focus shows with no row selected";
    keep(render(), QStringLiteral("library-list-focus-after-delete"));

    // With no row selected, Down has to begin at row 0 and not skip to the second.
    QTest::keyClick(window(), Qt::Key_Down);
    settle(50);
    EXPECT_EQ(view->selection(), view->shownItems().at(0).id());
    EXPECT_FALSE(listRing->isVisible());
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// Rows leaving the list never move the selection to a neighbour: a search
// that hides the selected row keeps it in the detail column, and deleting
// it clears it.
TEST_F(LibraryViewTest, TheSelectionStaysWithItsItemWhenRowsLeaveTheList)
{
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    view->setSession(signIn());
    const QStringList ids = {"alpha", "beta", "gamma"};
    for (const QString &id : ids)
        addRecording(id);
    // Each title holds its own id, such as "beta meeting", so a search for one id leaves exactly
    // one row.
    for (const QString &id : ids)
        manager().updateRecordingInfo(id, std::nullopt, id + QStringLiteral(" meeting"));
    settle(50);
    ASSERT_EQ(view->list()->rowCount(), 3);
    const QString middle = view->shownItems().at(1).id();
    const QString last = view->shownItems().at(2).id();
    // Click and arrow key go through the list view itself, so its own current row is set too. That
    // row is what could drag the selection along when rows leave.
    clickRow(view->shownItems().at(0).id());
    QTest::keyClick(window(), Qt::Key_Down);
    ASSERT_EQ(view->selection(), middle) << "the arrow keys select the next row";

    // The one row left is the last recording, now at index 0. A selection kept by row number
    // instead of by id would slip onto it or be lost.
    view->setSearchText(last);
    settle(50);
    ASSERT_EQ(view->list()->rowCount(), 1);
    EXPECT_EQ(view->selection(), middle) << "a search that hides the selected row keeps it";
    EXPECT_EQ(shownRecording(), middle);
    // Rows coming back must not move the selection either.
    view->setSearchText({});
    settle(50);
    EXPECT_EQ(view->selection(), middle);

    // The request only raises the question; the confirmation carries out the deletion, and the row
    // goes some time later.
    ASSERT_TRUE(view->requestDelete(middle));
    view->confirmDelete();
    ASSERT_TRUE(test::processEventsUntil([&] { return view->list()->rowCount() == 2; }));
    settle(50);
    EXPECT_EQ(view->selection(), "") << "deleting the selected row clears the selection";
    EXPECT_TRUE(child("detailPlaceholder")->isVisible());
    EXPECT_EQ(shownRecording(), "");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// Labels are compared with what the model returns for the same roles, so the test does not fix how
// a title or a date is worded.
TEST_F(LibraryViewTest, ARowShowsItsItemAndItsGroupFromTheListsRoles)
{
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    view->setSession(signIn());
    TaskManager &groups = *m_session->taskManager();
    JobTask group;
    group.name = QStringLiteral("Launch");
    test::runTask(groups.addTask(group));
    // The group was added without an id, and the id needed for the drop is read from the service's
    // list, so that list has to be filled first.
    ASSERT_TRUE(test::processEventsUntil([&] { return !groups.tasks().isEmpty(); }));
    addRecording(QStringLiteral("alpha"));
    // The recording joins the group the way a drop on the sidebar does it, with the text that a
    // drag carries.
    ASSERT_TRUE(view->dropRecordings({LibraryViewModel::dragText("alpha")}, *groups.tasks().constFirst().id));
    ASSERT_TRUE(
        test::processEventsUntil([&] { return rowPart("groupNameLabel") && rowPart("groupNameLabel")->isVisible(); }));

    const RecordingListModel &list = *view->list();
    // Row 0 is enough, as the test adds a single recording.
    const auto role = [&](RecordingListModel::Role which) { return list.data(list.index(0), which).toString(); };
    EXPECT_EQ(rowPart("titleLabel")->property("text").toString(), role(RecordingListModel::TitleRole));
    EXPECT_EQ(rowPart("dateLabel")->property("text").toString(), role(RecordingListModel::DateTextRole));
    EXPECT_EQ(rowPart("durationLabel")->property("text").toString(), "0:01");
    EXPECT_TRUE(rowPart("localSymbol")->isVisible());
    EXPECT_EQ(rowPart("groupNameLabel")->property("text").toString(), "Launch");
    // The symbol is the first child of the group's line, ahead of the name. Changing the order of
    // the children in the QML would break this check.
    const QList<QQuickItem *> groupLine = rowPart("groupLabel")->childItems();
    ASSERT_FALSE(groupLine.isEmpty());
    EXPECT_EQ(groupLine.constFirst()->property("source").toUrl(), Icons::source("folder"));
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// isEnabled also takes the item's parents into account, while opacity is the entry's own value.
// The check on the working entries makes sure that the dimming is not applied to the whole
// sidebar.
TEST_F(LibraryViewTest, EntriesOfWindowsStillToComeAreDisabledAndLookIt)
{
    ASSERT_TRUE(loadLibrary());
    settle(50);
    for (const char *name : {"contactsRow", "newGroupButton"}) {
        QQuickItem *entry = child(name);
        ASSERT_TRUE(entry && entry->isVisible()) << name;
        EXPECT_FALSE(entry->isEnabled()) << name;
        EXPECT_LE(entry->opacity(), 0.5) << name << " is dimmed like every entry that does nothing yet";
    }
    for (const char *name : {"allRecordingsRow", "actionItemsRow"}) {
        const QQuickItem *entry = child(name);
        ASSERT_TRUE(entry) << name;
        EXPECT_TRUE(entry->isEnabled()) << name;
        EXPECT_EQ(entry->opacity(), 1) << name;
    }
}

TEST_F(LibraryViewTest, TheActionItemsEntryShowsThePanelWithTheWindowsSearch)
{
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    view->setSession(signIn());
    settle(50);
    // The panel exists from the start and is only hidden, so it can be held on to before the entry
    // is clicked.
    QQuickItem *panel = child("actionItemsPanel");
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(child("sortButton")->isVisible());

    QQuickItem *entry = child("actionItemsRow");
    QTest::mouseClick(window(), Qt::LeftButton, {}, entry->mapToScene(QPointF(20, entry->height() / 2)).toPoint());
    settle(50);
    EXPECT_EQ(view->filter(), LibraryViewModel::Filter::ActionItems);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(child("sortButton")->isVisible());
    EXPECT_FALSE(child("recordingList")->isVisible());
    EXPECT_FALSE(child("emptyState")->isVisible()) << "the recordings' empty state";
    EXPECT_EQ(child("contentTitle")->property("text").toString(), "Action Items");
    // The panel's state object is reached through its view property and read by property name, so
    // the test needs no C++ type for it.
    auto *panelState = panel->property("view").value<QObject *>();
    ASSERT_TRUE(panelState);
    // Compares pointers: the panel must use the very session the library holds, not another one
    // for the same account.
    EXPECT_EQ(panelState->property("session").value<AccountSession *>(), view->session())
        << "the panel shows the signed-in account's items";
    EXPECT_EQ(panelState->property("emptyStateTitle").toString(), "No action items yet");

    QQuickItem *sortButton = child("sortButton");
    QTest::mouseClick(window(), Qt::LeftButton, {}, sortButton->mapToScene(QPointF(10, 10)).toPoint());
    settle(50);
    auto *sortMenu = panel->findChild<QObject *>("sortMenu");
    ASSERT_TRUE(sortMenu);
    EXPECT_TRUE(sortMenu->property("opened").toBool());
    EXPECT_EQ(sortMenu->property("count").toInt(), 3);
    // Closes the menu before the search is focused, since an open menu would take the typed keys.
    QTest::keyClick(window(), Qt::Key_Escape);
    settle(50);

    // The same command and field as for recordings; with the panel showing, the typed text has to
    // reach the panel's search.
    services().notifications().post(QString(NotificationNames::focusSearch));
    settle(50);
    type("memo");
    EXPECT_EQ(panelState->property("searchText").toString(), "memo");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// At a start signed in the library is made before its window has a size,
// as here: its alerts, closed, lay out without a binding loop.
TEST_F(LibraryViewTest, TheWindowIsMadeBeforeItHasASizeWithoutAWarning)
{
    // The zero size is the point of the test: everything is created and laid out once without
    // room, and warnings from that moment count too.
    QQuickItem *root = load("library/LibraryView.qml", {}, QSize(0, 0));
    ASSERT_TRUE(root) << m_warnings.join('\n').toStdString();
    // The window and the root item are both given the size, so that the second layout runs at a
    // real size as well.
    window()->resize(1280, 820);
    root->setSize(QSizeF(1280, 820));
    settle(50);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// The importer opens with Ctrl+Shift+I's command; a file path typed into its
// location field is imported by "Open", and the next import starts in that
// file's folder.
TEST_F(LibraryViewTest, TheImporterTakesATypedPathAndStartsNextTimeWhereItWas)
{
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    // A folder of the test's own, apart from the recordings folder, so that finding it in the
    // field later can only come from the import.
    QTemporaryDir outside;
    const QString talk = outside.filePath("talks/monday.wav");
    QDir().mkpath(outside.filePath("talks"));
    test::writeSineWav(talk, 8000, 1, 0.5);

    services().notifications().post(QString(NotificationNames::importAudio));
    settle(50);
    auto *location = child("importLocationField");
    ASSERT_TRUE(location && location->isVisible());
    // The field must not name this folder yet, or the last check would pass without the importer
    // having remembered anything.
    EXPECT_NE(location->property("text").toString(), outside.filePath("talks"));
    location->setProperty("text", talk);
    auto *open = child("importOpenButton");
    ASSERT_TRUE(open && open->isEnabled());
    click(open);
    settle(50);
    EXPECT_FALSE(view->isImporting()) << "the importer closed";
    // The dialog closes before the import is done, so the recording is waited for.
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().recordings().size() == 1; }, 3000));

    // Opens the importer a second time through the view model. The field is the same item as
    // before, so the earlier pointer still serves.
    view->setIsImporting(true);
    settle(50);
    EXPECT_EQ(location->property("text").toString(), outside.filePath("talks"));
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(LibraryViewTest, TheImporterOffersAudioVideoAndDocumentsInAnyLetterCase)
{
    LibraryViewModel *view = loadLibrary();
    ASSERT_TRUE(view);
    QTemporaryDir folder;
    // The files are empty, so only their names can decide what is offered. Six of the eight are
    // expected; "lab.MP4" and "notes.TXT" bring in the upper-case endings.
    for (const char *name :
         {"talk.wav", "lab.MP4", "demo.webm", "slides.pdf", "notes.TXT", "readme.md", "memo.rtf", "photo.png"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    view->setIsImporting(true);
    settle(50);
    QObject *list = child("importList");
    ASSERT_TRUE(list);
    QObject *importer = list;
    // Climbs the QObject parents from the list to the dialog that owns it, and ends with null if
    // there is none.
    while (importer && importer->objectName() != QLatin1String("importDialog"))
        importer = importer->parent();
    ASSERT_TRUE(importer);
    importer->property("view").value<QObject *>()->setProperty("folder", QUrl::fromLocalFile(folder.path()));
    // The folder is read after the property is set, so the count is waited for and not read at
    // once.
    EXPECT_TRUE(test::processEventsUntil([&] { return list->property("count").toInt() == 6; }, 3000))
        << list->property("count").toInt() << " files listed";
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// A transcript made on this computer lives in the recording's chat room: the
// library finds the recording by a word only its transcript holds, its row
// menu offers "Copy Transcript", and an edit the open window sees is found
// at once, without the rooms being read again.
TEST_F(LibraryViewTest, ATranscriptInTheRecordingsRoomIsSearchedAndCopied)
{
    // Each pass is a full run: restart, load, check, then unload, so that the next edition starts
    // without the previous window.
    for (const AppInfo::Edition edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        // The editions share the test's folder: each has recordings of its own.
        const QString edit = AppInfo(edition).productName().toLower();
        const QString alpha = QStringLiteral("alpha-") + edit;
        const QString beta = QStringLiteral("beta-") + edit;
        LibraryViewModel *view = loadLibrary();
        ASSERT_TRUE(view);
        view->setSession(signIn());
        addRecording(alpha);
        addRecording(beta);
        manager().updateRecordingInfo(beta, std::nullopt, QStringLiteral("Quarterly planning"));
        const QString chatId = addRoom(alpha, QStringLiteral("Team sync"), QStringLiteral("Short."));
        // Neither the room's title nor its analysis holds the word, so a hit can only come from
        // this message. The capital in "Budget" against the search for "budget" shows that letter
        // case does not count.
        addMessage(chatId, QStringLiteral("t1"), "Anna: the Budget for the offsite is fixed.",
                   AnalysisType::transcription);
        test::runTask(manager().refreshRecordings(false, true));

        // The editions share the store: the other edition's recordings may
        // be listed too, under other words.
        const auto shows = [&](const QString &id) {
            // Asks whether the id is among the shown items instead of counting rows, as the count
            // may include the other edition's recordings.
            const QList<RecordingSource> &shown = view->shownItems();
            return std::any_of(shown.cbegin(), shown.cend(),
                               [&](const RecordingSource &item) { return item.id() == id; });
        };
        view->setSearchText(QStringLiteral("budget"));
        ASSERT_TRUE(test::processEventsUntil([&] { return shows(alpha); }, 500)) << edit.toStdString();
        EXPECT_FALSE(shows(beta));
        EXPECT_EQ(view->transcriptOf(alpha), "Anna: the Budget for the offsite is fixed.");
        EXPECT_EQ(view->transcriptOf(beta), "") << "no transcript, no \"Copy Transcript\"";
        settle(50);
        // Opens the recording, which the second half depends on: it is the open window that picks
        // up the later edit of the room.
        clickRow(alpha);
        settle(100);
        keep(render(), QStringLiteral("recording-window-opened-%1").arg(edit));
        const auto *rows = child("recordingList")->property("contentItem").value<QQuickItem *>();
        QQuickItem *copyItem = nullptr;
        for (QQuickItem *row : rows->childItems()) {
            if (row->property("recordingId").toString() == alpha) {
                // The menu belongs to the row that was clicked, so its item is looked up under
                // that row and not in the whole window.
                click(row, Qt::RightButton);
                copyItem = row->findChild<QQuickItem *>(QStringLiteral("copyTranscriptItem"));
            }
        }
        settle(100);
        ASSERT_TRUE(copyItem);
        EXPECT_TRUE(copyItem->isVisible());
        keep(render(), QStringLiteral("library-transcript-search-%1").arg(edit));
        QTest::keyClick(window(), Qt::Key_Escape);

        // The open window follows the room: the edited transcript is what
        // the search finds from now on.
        deliver();
        // Writes only the message's text, straight into the store and past the window, so the
        // change can reach the search only by way of the store.
        test::runTask(services().store().updateDocument(
            StorePaths::message(m_uid, chatId, QStringLiteral("t1")),
            {{QStringLiteral("messageText"), QStringLiteral("Anna: the forecast is late.")}}));
        deliver();
        view->setSearchText(QStringLiteral("Forecast"));
        EXPECT_TRUE(test::processEventsUntil([&] { return shows(alpha); }, 500)) << edit.toStdString();
        // The old word must stop matching: the edited transcript replaces the earlier one in the
        // search and is not added to it.
        view->setSearchText(QStringLiteral("budget"));
        EXPECT_FALSE(shows(alpha)) << edit.toStdString();
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
        unload();
        letWaitsEnd();
    }
}
