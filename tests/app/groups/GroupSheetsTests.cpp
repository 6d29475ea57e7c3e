// The group sheets on screen, as a user reaches them from the library
// window's sidebar: "New Project" ("New Subject") creates a group that the
// sidebar then lists with its count, a group's menu offers "Edit Schedule…"
// in Lectorix and its deletion, and the schedule sheet is typed into with
// its own time fields. Each sheet is rendered in both editions, light and
// dark (QUORVEL_SCREENSHOT_DIR keeps the pictures).

#include "RecordingWindowFixture.h"

#include "app/groups/NewGroupSheetModel.h"
#include "app/groups/ScheduleSheetModel.h"
#include "app/library/LibraryViewModel.h"
#include "app/library/RecordingListModel.h"
#include "app/shell/AppTheme.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/store/DocumentStore.h"
#include "services/StoreAccessRules.h"
#include "services/TaskManager.h"
#include "support/RunTask.h"

#include <QDir>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

// Drives the real library window with mouse clicks and key presses, then checks the outcome both
// on screen and in the models behind it. Items are found by object name, and a property value
// picks one among delegates that share a name. A test signs in first, because groups are stored
// for an account, and an edition or locale is chosen before the window is loaded. Store writes
// finish later, so steps that depend on them process events until the sidebar, a sheet or the task
// list shows the result. The tests end by checking that the fixture collected no warnings.
class GroupSheetsTest : public test::RecordingWindowFixture
{
protected:
    void TearDown() override
    {
        // Locale and theme belong to the whole process. One test switches to en_US and another
        // ends in the dark scheme; without this reset, later tests would see other time formats
        // and colours.
        QLocale::setDefault(QLocale::c());
        AppTheme::apply(AppTheme::Scheme::Light);
        unload();
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    // The library window of a signed-in user.
    LibraryViewModel *loadSignedInLibrary()
    {
        LibraryViewModel *view = loadLibrary();
        // ASSERT_ macros work only in functions that return void, so a failed load is passed on as
        // null for the caller to assert.
        if (!view)
            return nullptr;
        view->setSession(signIn());
        settle(50);
        return view;
    }

    // The first item named `name` whose `property` is `value` in the scene
    // (where the delegates of repeaters and menus are, and the popups).
    QQuickItem *itemWith(const QString &name, const char *property, const QVariant &value) const
    {
        return findIn(window()->contentItem(), name, property, value);
    }
    QQuickItem *item(const QString &name) const { return itemWith(name, nullptr, {}); }
    // Popups are QObjects but not items, so they are looked up by QObject ownership instead of in
    // the visual tree. The result is null for an unknown name, which isOpen() and isGone() do not
    // expect.
    QObject *object(const QString &name) const { return window()->findChild<QObject *>(name); }

    // Searches depth first and tests a child before its own children; the root itself is not
    // tested. With a null property the name alone decides. An item without the property yields an
    // invalid value and so does not match true.
    static QQuickItem *findIn(QQuickItem *root, const QString &name, const char *property, const QVariant &value)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name && (!property || child->property(property) == value))
                return child;
            if (QQuickItem *found = findIn(child, name, property, value))
                return found;
        }
        return nullptr;
    }

    void type(const QString &text)
    {
        // The keys go to whatever has the focus, so a field must be focused first. toLatin1()
        // turns a character outside Latin-1 into 0, which limits this to plain text.
        for (const QChar character : text)
            QTest::keyClick(window(), character.toLatin1());
        settle(30);
    }

    // A popup's "opened" is true only while no transition runs: it turns false as soon as closing
    // starts, while "visible" stays true until closing is over. Use isGone() before clicking
    // something the overlay covers.
    bool isOpen(const char *sheet) const { return object(QLatin1String(sheet))->property("opened").toBool(); }
    // Closed, its closing transition over (until then its overlay takes the clicks).
    bool isGone(const char *sheet) const { return !object(QLatin1String(sheet))->property("visible").toBool(); }
    TaskManager &groups() { return *m_session->taskManager(); }

    // Creates a group through the new-group sheet.
    void createGroup(const QString &name)
    {
        // Needs a signed-in library. A failed ASSERT_ leaves only this helper, not the test that
        // called it; the callers' own wait for a group row stops the test in that case.
        click(item("newGroupButton"));
        ASSERT_TRUE(isOpen("newGroupSheet"));
        type(name);
        QTest::keyClick(window(), Qt::Key_Return);
        ASSERT_TRUE(test::processEventsUntil([&] { return isGone("newGroupSheet"); }));
        // The sidebar's new row, laid out.
        ASSERT_TRUE(test::processEventsUntil([&] { return itemWith("groupRow", "title", name) != nullptr; }));
        settle(100);
    }
};

TEST_F(GroupSheetsTest, ANewGroupIsCreatedFromTheSidebarAndCountsWhatIsFiledUnderIt)
{
    LibraryViewModel *view = loadSignedInLibrary();
    ASSERT_TRUE(view);
    addRecording(QStringLiteral("alpha"));
    QQuickItem *newGroup = item("newGroupButton");
    EXPECT_TRUE(newGroup->isEnabled());
    EXPECT_EQ(newGroup->property("text").toString(), "New Project");

    click(newGroup);
    ASSERT_TRUE(isOpen("newGroupSheet"));
    EXPECT_EQ(item("newGroupTitle")->property("text").toString(), "New Project");
    EXPECT_TRUE(item("groupNameField")->hasActiveFocus());
    QQuickItem *create = item("createGroupButton");
    EXPECT_FALSE(create->isEnabled());
    type("   ");
    EXPECT_FALSE(create->isEnabled()) << "a blank name";
    QTest::keyClick(window(), Qt::Key_Return);
    settle(50);
    EXPECT_TRUE(isOpen("newGroupSheet")) << "Return does nothing while Create is disabled";
    // The three spaces are still in the field, so the name becomes "   Launch". Spaces alone do
    // not enable Create, but they are not trimmed from a name that has more.
    type("Launch");
    EXPECT_TRUE(create->isEnabled());
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(test::processEventsUntil([&] { return !isOpen("newGroupSheet"); })) << "closed once stored";

    ASSERT_TRUE(test::processEventsUntil([&] { return item("groupRow") != nullptr; }));
    EXPECT_EQ(item("groupRow")->property("title").toString(), "   Launch");
    EXPECT_EQ(item("groupRow")->property("badge").toInt(), 0);
    const QString groupId = item("groupRow")->property("groupId").toString();
    // The drop is made by a call with the drag's text, not by moving the mouse.
    ASSERT_TRUE(view->dropRecordings({LibraryViewModel::dragText("alpha")}, groupId));
    // The row is looked up again on every pass, so a delegate replaced in the meantime leaves no
    // stale pointer.
    EXPECT_TRUE(test::processEventsUntil([&] { return item("groupRow")->property("badge").toInt() == 1; }))
        << "a recording dropped on the group is counted";

    // A group's menu: no schedule in the meeting edition; deleting asks first
    // and leaves the recording in the library, unfiled.
    click(item("groupRow"), Qt::RightButton);
    EXPECT_FALSE(item("editScheduleItem")->isVisible());
    click(item("deleteGroupItem"));
    // The menu item only marks the group for deletion; the group goes once confirmDeleteGroup() is
    // called.
    ASSERT_TRUE(view->hasGroupToDelete());
    view->confirmDeleteGroup();
    ASSERT_TRUE(test::processEventsUntil([&] { return groups().tasks().isEmpty(); }));
    EXPECT_EQ(view->allCount(), 1);
    EXPECT_EQ(view->list()->data(view->list()->index(0), RecordingListModel::GroupNameRole), QString())
        << "the recording is listed with no group";
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(GroupSheetsTest, AGroupTheStoreRefusesKeepsTheSheetOpenWithTheReason)
{
    ASSERT_TRUE(loadSignedInLibrary());
    installAccessRules(services().store());
    // The window's session still belongs to the user who signed in, while the store now acts for
    // another one. The rules therefore refuse the new group, and the sheet has a reason to show.
    services().store().setSignedInUid(QStringLiteral("someone-else"));
    click(item("newGroupButton"));
    type("Launch");
    QTest::keyClick(window(), Qt::Key_Return);
    QQuickItem *failure = item("newGroupFailure");
    ASSERT_TRUE(test::processEventsUntil([&] { return failure->isVisible(); }));
    EXPECT_TRUE(failure->property("text").toString().startsWith("The project was not created: "));
    EXPECT_TRUE(isOpen("newGroupSheet"));
    EXPECT_TRUE(item("createGroupButton")->isEnabled()) << "to try again";
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(GroupSheetsTest, ASubjectsScheduleIsTypedSavedAndAddedToTheCalendar)
{
    // The edition decides the button's words and whether the menu offers a schedule, so it is set
    // before the library is loaded.
    restartAs(AppInfo::Edition::Lecture);
    ASSERT_TRUE(loadSignedInLibrary());
    EXPECT_EQ(item("newGroupButton")->property("text").toString(), "New Subject");
    createGroup(QStringLiteral("Algebra"));
    ASSERT_TRUE(test::processEventsUntil([&] { return item("groupRow") != nullptr; }));

    click(item("groupRow"), Qt::RightButton);
    QQuickItem *edit = item("editScheduleItem");
    ASSERT_TRUE(edit && edit->isVisible());
    click(edit);
    ASSERT_TRUE(isOpen("scheduleSheet"));
    // The sheet exposes its model as a plain QObject. With it the test can compare the minutes
    // stored in the model with the text shown in the fields.
    auto *sheet = qobject_cast<ScheduleSheetModel *>(object("scheduleSheet")->property("view").value<QObject *>());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(item("scheduleTitle")->property("text").toString(), QStringLiteral("Algebra – weekly schedule"));
    EXPECT_TRUE(item("noClasses")->isVisible());
    EXPECT_FALSE(item("addToCalendarButton")->isEnabled());

    click(item("addClassButton"));
    ASSERT_EQ(sheet->rowCount(), 1);
    EXPECT_FALSE(item("noClasses")->isVisible());
    // Asking for a visible item skips hidden fields of the same name.
    QQuickItem *start = itemWith("startField", "visible", true);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->property("text").toString(), "09:00") << "the C locale writes 24-hour times";

    // Typing: "1" waits for a second digit, "4" completes the hour and
    // moves on to the minute; Up steps the minute.
    click(findIn(start, "hourSegment", nullptr, {}));
    type("1");
    EXPECT_EQ(start->property("text").toString(), "01:00");
    type("4");
    type("30");
    QTest::keyClick(window(), Qt::Key_Up);
    settle(30);
    // Times are kept as minutes since midnight: 14:30 is 870, and one step up makes 871.
    EXPECT_EQ(sheet->data(sheet->index(0), ScheduleSheetModel::StartMinutesRole).toInt(), 14 * 60 + 31);
    EXPECT_EQ(start->property("text").toString(), "14:31");
    // The end has not been touched and no longer lies after 14:31, so the row states its problem
    // and Save stays disabled until a later end is typed.
    EXPECT_EQ(itemWith("classProblem", "visible", true)->property("text").toString(),
              "The class must end after it starts.");
    EXPECT_FALSE(item("saveScheduleButton")->isEnabled());

    QQuickItem *end = itemWith("endField", "visible", true);
    click(findIn(end, "hourSegment", nullptr, {}));
    // Four digits fill both segments: "15" completes the hour and moves on, "45" fills the minute.
    type("1545");
    EXPECT_EQ(end->property("text").toString(), "15:45");
    // A hidden label does not match "visible", so null means that no problem is shown, whether or
    // not the item still exists.
    EXPECT_EQ(itemWith("classProblem", "visible", true), nullptr);
    click(itemWith("roomField", "visible", true));
    type("Hall B");

    // The class is exported straight from the open sheet, before it has been saved to the group.
    click(item("addToCalendarButton"));
    ASSERT_TRUE(test::processEventsUntil([&] { return item("exportMessage")->isVisible(); }));
    EXPECT_EQ(item("exportMessage")->property("text").toString(),
              "Added 1 weekly event to the calendar file Calendar.ics.");
    // The whole path, on as many lines as it needs.
    QQuickItem *saved = item("calendarFileText");
    EXPECT_EQ(saved->property("text").toString(), "Saved in " + CalendarStore::defaultFilePath());
    EXPECT_EQ(saved->property("truncated").toBool(), false);
    EXPECT_NE(saved->property("wrapMode").toInt(), 0) << "Text.NoWrap";
    EXPECT_TRUE(item("openCalendarButton")->isVisible());
    EXPECT_TRUE(item("showCalendarFolderButton")->isVisible());

    click(item("saveScheduleButton"));
    ASSERT_TRUE(test::processEventsUntil([&] { return !isOpen("scheduleSheet"); }));
    // value(0) gives an empty group while the list has none, so it can be polled. The constFirst()
    // calls below need an element and rely on this wait.
    ASSERT_TRUE(test::processEventsUntil([&] { return groups().tasks().value(0).schedule.size() == 1; }));
    const ClassSchedule stored = groups().tasks().constFirst().schedule.constFirst();
    // The day was never changed in the sheet, so 2 is the value a new class starts with.
    EXPECT_EQ(stored.dayOfWeek, 2);
    // The schedule is stored as date-times; only the local time of day is what was typed.
    EXPECT_EQ(stored.startTime.toLocalTime().time(), QTime(14, 31));
    EXPECT_EQ(stored.endTime.toLocalTime().time(), QTime(15, 45));
    EXPECT_EQ(stored.location, "Hall B");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(GroupSheetsTest, TheTimeFieldTypesTwelveHourTimesWithTheHalfOfTheDay)
{
    // Set before the window is loaded, so the fields are built for a 12-hour clock. TearDown()
    // puts the C locale back.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    restartAs(AppInfo::Edition::Lecture);
    ASSERT_TRUE(loadSignedInLibrary());
    createGroup(QStringLiteral("Algebra"));
    ASSERT_TRUE(test::processEventsUntil([&] { return item("groupRow") != nullptr; }));
    click(item("groupRow"), Qt::RightButton);
    click(item("editScheduleItem"));
    click(item("addClassButton"));
    auto *sheet = qobject_cast<ScheduleSheetModel *>(object("scheduleSheet")->property("view").value<QObject *>());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rowCount(), 1);
    QQuickItem *start = itemWith("startField", "visible", true);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->property("text").toString(), "9:00 AM");
    EXPECT_EQ(sheet->days().value(1), "Monday");

    // "2" can take no second digit (no hour 20 on a 12-hour clock), "15"
    // fills the minute, "P" the afternoon.
    click(findIn(start, "hourSegment", nullptr, {}));
    type("215p");
    // 2 in the afternoon is hour 14, and 14 * 60 + 15 is 855.
    EXPECT_EQ(sheet->data(sheet->index(0), ScheduleSheetModel::StartMinutesRole).toInt(), 14 * 60 + 15);
    EXPECT_EQ(start->property("text").toString(), "2:15 PM");
    // "12" in the morning is midnight; Down on the hour steps back over it.
    QTest::keyClick(window(), Qt::Key_Left);
    QTest::keyClick(window(), Qt::Key_Left);
    // The two steps left lead from the half of the day over the minute to the hour. "a" is
    // accepted there as well and sets the morning; "12" then completes the hour and moves on to
    // the minute, so Left is needed again before Down can act on the hour.
    type("a12");
    EXPECT_EQ(start->property("text").toString(), "12:15 AM");
    QTest::keyClick(window(), Qt::Key_Left);
    QTest::keyClick(window(), Qt::Key_Down);
    settle(30);
    // 12 AM is hour 0. One step down wraps to hour 23 and leaves the minute alone, so 12:15 AM
    // becomes 11:15 PM.
    EXPECT_EQ(start->property("text").toString(), "11:15 PM");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(GroupSheetsTest, RendersBothSheetsAndTheGroupMenuInBothEditionsLightAndDark)
{
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        for (const auto scheme : {AppTheme::Scheme::Light, AppTheme::Scheme::Dark}) {
            restartAs(edition);
            AppTheme::apply(scheme);
            // Keeps the pictures of the four rounds apart, for example "-lectorix-dark".
            const QString suffix = QString(edition == AppInfo::Edition::Lecture ? "-lectorix" : "-quorvel")
                + (scheme == AppTheme::Scheme::Dark ? "-dark" : "-light");
            LibraryViewModel *view = loadSignedInLibrary();
            ASSERT_TRUE(view);
            addRecording(QStringLiteral("alpha"));
            createGroup(QStringLiteral("Algebra"));
            ASSERT_TRUE(test::processEventsUntil([&] { return item("groupRow") != nullptr; }));
            // Filing the recording makes the group's badge show 1 in the pictures.
            view->dropRecordings({LibraryViewModel::dragText("alpha")},
                                 item("groupRow")->property("groupId").toString());
            ASSERT_TRUE(test::processEventsUntil([&] { return item("groupRow")->property("badge").toInt() == 1; }));

            click(item("newGroupButton"));
            keep(render(), "new-group-sheet-empty" + suffix);
            type("   ");
            keep(render(), "new-group-sheet-invalid" + suffix);
            type("Physics");
            // Tab moves from the name to the code and then to the instructor.
            QTest::keyClick(window(), Qt::Key_Tab);
            type("PHY-201");
            QTest::keyClick(window(), Qt::Key_Tab);
            type("Dr. Okafor");
            EXPECT_TRUE(item("createGroupButton")->isEnabled());
            keep(render(), "new-group-sheet-filled" + suffix);
            // Cancelled, so "Algebra" stays the only group and "groupRow" keeps meaning its row.
            // The sheet must be gone before the right click below, or its overlay would take it.
            click(item("newGroupCancelButton"));
            ASSERT_TRUE(test::processEventsUntil([&] { return isGone("newGroupSheet"); }));

            click(item("groupRow"), Qt::RightButton);
            keep(render(), "library-group-menu" + suffix);
            // Read while the menu is open: an item in a closed menu does not count as visible in
            // either edition.
            EXPECT_EQ(item("editScheduleItem")->isVisible(), edition == AppInfo::Edition::Lecture);
            QTest::keyClick(window(), Qt::Key_Escape);
            settle(50);

            // The meeting edition has no way to the schedule sheet; it is
            // shown directly, for the picture.
            QObject *schedule = object("scheduleSheet");
            // The group is set before the sheet is presented, so that it opens for that group.
            schedule->setProperty("groupId", item("groupRow")->property("groupId"));
            schedule->setProperty("presented", true);
            settle(100);
            keep(render(), "schedule-sheet-empty" + suffix);
            auto *sheet = qobject_cast<ScheduleSheetModel *>(schedule->property("view").value<QObject *>());
            sheet->addClass();
            sheet->addClass();
            sheet->setDayOfWeek(1, 4);
            sheet->setLocation(0, QStringLiteral("Hall B"));
            sheet->setLocation(1, QStringLiteral("Lab 3"));
            // Exported before the picture is taken, so that the result can be seen in it.
            sheet->addToCalendar();
            settle(100);
            keep(render(), "schedule-sheet-filled" + suffix);
            // 8 * 60 is 08:00. An end that is not after the start makes the second class invalid.
            sheet->setEndMinutes(1, 8 * 60);
            settle(50);
            keep(render(), "schedule-sheet-invalid" + suffix);
            schedule->setProperty("presented", false);
            settle(50);
            // The next edition's account starts without this one's groups.
            for (const JobTask &group : QList<JobTask>(groups().tasks()))
                test::runTask(groups().deleteTask(group));
            unload();
        }
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}
