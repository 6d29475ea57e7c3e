// The schedule sheet's state: the copy of a group's classes it edits row by
// row, times in the locale's 12- or 24-hour form, a class that does not end
// after it starts, saving only the schedule, and "Add to Calendar" with the
// weekly events read back from the calendar file.

#include "OpenedUrls.h"
#include "RecordingWindowFixture.h"

#include "app/groups/ScheduleSheetModel.h"
#include "models/StorePaths.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/store/DocumentStore.h"
#include "services/StoreAccessRules.h"
#include "services/TaskManager.h"
#include "support/CalendarFileReader.h"
#include "support/RunTask.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {

// Minutes since midnight, the unit the sheet's time roles and setters use: nine is 540, ten is
// 600, and 13:05 would be 785.
constexpr int nine = 9 * 60;
constexpr int ten = 10 * 60;

// The locale's spaces (some write a narrow no-break space before "PM") as
// plain ones.
QString plainSpaces(QString text)
{
    // Works on the by-value parameter, so the caller's string is untouched. The expected texts are
    // typed with ordinary spaces, and a "1:05 PM" holding U+202F would not compare equal to them.
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

// Reads the day and time in the computer's own time zone and turns them into milliseconds since
// the epoch. A test that sets the clock to 15:30 therefore gets 15:30 local time wherever it runs.
Clock::TimePoint localTime(QDate day, QTime time)
{
    return Clock::TimePoint(std::chrono::milliseconds(QDateTime(day, time).toMSecsSinceEpoch()));
}

} // namespace

// Fixture that puts one group in the store and opens a sheet model on it. Tests change the sheet
// through its setters and read it back through value(), while stored() shows what the group list
// holds, so the two can be compared before and after a save.
class ScheduleSheetModelTest : public test::RecordingWindowFixture
{
protected:
    void TearDown() override
    {
        // The default locale belongs to the whole process. Without this reset the last locale a
        // test chose, such as en_GB, would still shape texts in the tests that run after it.
        QLocale::setDefault(QLocale::c());
        RecordingWindowFixture::TearDown();
    }

    // A stored group "Algebra" (MATH101) of the signed-in user with `classes`
    // Monday classes, and a sheet open on it.
    ScheduleSheetModel &openSheet(int classes = 0)
    {
        // groups() goes through m_session, so signing in comes before anything that adds or reads
        // a group.
        signIn();
        JobTask group;
        group.name = QStringLiteral("Algebra");
        group.code = QStringLiteral("MATH101");
        group.color = QStringLiteral("blue");
        // A fixed moment in November 2023. The save test compares updatedAt with the value read
        // earlier, and a known past value makes a fresh stamp visible.
        group.createdAt = group.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        // Weekday 2 is Monday, as Sunday counts as 1. The class runs from 9:00 to 10:30, or 540 to
        // 630 in minutes, and several classes made here are identical, so tests tell rows apart by
        // editing them.
        for (int i = 0; i < classes; ++i) {
            ClassSchedule entry;
            entry.dayOfWeek = 2;
            entry.startTime = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
            entry.endTime = QDateTime(QDate(2024, 1, 1), QTime(10, 30));
            entry.location = QStringLiteral("Room 101");
            group.schedule.append(entry);
        }
        test::runTask(groups().addTask(group));
        // The group list can lag behind the finished addTask, and the group's id is read from that
        // list below, so wait for it to arrive. EXPECT is used because googletest's ASSERT macros
        // need a function that returns void.
        EXPECT_TRUE(test::processEventsUntil([&] { return groups().tasks().size() == 1; }));
        m_sheet = std::make_unique<ScheduleSheetModel>();
        // Attached while the model is still empty, so the tester also watches the changes made by
        // open(). In Fatal mode a broken model signal or index ends the test program at once
        // instead of adding a failure.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_sheet.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        // open() copies the group the session and id point to, so both are set first. Tests call
        // open() again whenever they want a fresh copy of the stored group.
        m_sheet->setSession(m_session);
        m_sheet->setGroupId(*groups().tasks().constFirst().id);
        m_sheet->open();
        return *m_sheet;
    }

    TaskManager &groups() { return *m_session->taskManager(); }
    // Looks the group up anew at each call, so a polling lambda sees updates as they arrive. A
    // test that needs the earlier state has to copy it out first. The list must not be empty.
    const JobTask &stored() { return groups().tasks().constFirst(); }

    // Reads through data() and a role, the way a view does, so the tests check what a delegate
    // would be given.
    static QVariant value(const ScheduleSheetModel &sheet, int row, ScheduleSheetModel::Role role)
    {
        return sheet.data(sheet.index(row), role);
    }

    // Declared before the tester that points to it: members are destroyed in reverse order, so the
    // tester goes first.
    std::unique_ptr<ScheduleSheetModel> m_sheet;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(ScheduleSheetModelTest, OpensOnACopyAndAddsMondayClassesFromNineToTen)
{
    // A Thursday afternoon.
    clock().setNow(localTime(QDate(2024, 3, 14), QTime(15, 30)));
    // The clock supplies just the date of a new class. At 15:30 on Thursday 14 March the added
    // class still starts at 9:00 of that day, and its weekday is Monday rather than Thursday.
    ScheduleSheetModel &sheet = openSheet();
    EXPECT_EQ(sheet.title(), QStringLiteral("Algebra – weekly schedule"));
    EXPECT_TRUE(sheet.isEmpty());
    EXPECT_EQ(sheet.rowCount(), 0);
    EXPECT_FALSE(sheet.canExport()) << "nothing to add to the calendar";
    EXPECT_TRUE(sheet.canSave()) << "an empty schedule is saved too";

    // Created after open(), so it counts the insertions made by addClass() alone. Separate
    // insertions, unlike a model reset, let a view keep its scroll position and the delegates it
    // already has.
    QSignalSpy inserted(&sheet, &QAbstractItemModel::rowsInserted);
    sheet.addClass();
    sheet.addClass();
    EXPECT_EQ(inserted.count(), 2) << "row by row";
    ASSERT_EQ(sheet.rowCount(), 2);
    EXPECT_EQ(value(sheet, 1, ScheduleSheetModel::DayOfWeekRole), 2);
    EXPECT_EQ(value(sheet, 1, ScheduleSheetModel::StartMinutesRole), nine);
    EXPECT_EQ(value(sheet, 1, ScheduleSheetModel::EndMinutesRole), ten);
    EXPECT_EQ(value(sheet, 1, ScheduleSheetModel::LocationRole), "");
    EXPECT_EQ(value(sheet, 1, ScheduleSheetModel::ProblemRole), "");
    EXPECT_EQ(sheet.group().schedule[1].startTime, QDateTime(QDate(2024, 3, 14), QTime(9, 0))) << "today at nine";
    EXPECT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(sheet.canExport());

    // Only row 0 is edited; row 1 keeps its defaults, which later shows that the right row was
    // removed.
    sheet.setDayOfWeek(0, 1);
    sheet.setLocation(0, QStringLiteral("Hall B"));
    // Between this call and the next the class starts at 785 and still ends at 600. The start is
    // accepted all the same: a setter does not refuse a value for clashing with the other time, it
    // is the problem text that reports the clash.
    sheet.setStartMinutes(0, 13 * 60 + 5);
    sheet.setEndMinutes(0, 14 * 60 + 35);
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::DayOfWeekRole), 1) << "the first weekday is Sunday, 1";
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::LocationRole), "Hall B");
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::StartMinutesRole), 13 * 60 + 5);
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::EndMinutesRole), 14 * 60 + 35);
    // Both values are the first ones past the end of their range: weekdays stop at 7 and minutes
    // at 1439, while 24 * 60 is 1440. Such a call is ignored, so the row keeps weekday 1 and start
    // 785.
    sheet.setDayOfWeek(0, 8);
    sheet.setStartMinutes(0, 24 * 60);
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::DayOfWeekRole), 1) << "no weekday 8";
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::StartMinutesRole), 13 * 60 + 5) << "no minute past the day";

    sheet.removeClass(1);
    ASSERT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::LocationRole), "Hall B");
    EXPECT_TRUE(stored().schedule.isEmpty()) << "nothing is stored before Save";
}

TEST_F(ScheduleSheetModelTest, AClassThatDoesNotEndAfterItStartsCannotBeSaved)
{
    ScheduleSheetModel &sheet = openSheet(1);
    // The class starts at 540. An end of 540 or 539 is a problem and 541 is not, so the end must
    // be strictly later; a class of zero length is refused as well.
    for (const int end : {nine, nine - 1}) {
        sheet.setEndMinutes(0, end);
        EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::ProblemRole), "The class must end after it starts.");
        EXPECT_FALSE(sheet.canSave());
        EXPECT_FALSE(sheet.canExport()) << "the calendar would refuse it part-way";
    }
    sheet.setEndMinutes(0, nine + 1);
    EXPECT_EQ(value(sheet, 0, ScheduleSheetModel::ProblemRole), "");
    EXPECT_TRUE(sheet.canSave());
}

TEST_F(ScheduleSheetModelTest, SaveStoresOnlyTheScheduleOverChangesMadeMeanwhile)
{
    ScheduleSheetModel &sheet = openSheet(1);
    QSignalSpy finished(&sheet, &ScheduleSheetModel::finished);
    // A copy, not a reference: stored() refers into the list, whose content changes when the
    // rename and the save arrive.
    const QDateTime updatedAt = stored().updatedAt;
    // Renamed elsewhere while the sheet is open: the sheet keeps its copy.
    JobTask renamed = stored();
    renamed.name = QStringLiteral("Linear Algebra");
    test::runTask(groups().updateTask(renamed));
    // The rename must have reached the list before the sheet saves; otherwise the test would not
    // show which of the two writes wins.
    ASSERT_TRUE(test::processEventsUntil([&] { return stored().name == "Linear Algebra"; }));
    EXPECT_EQ(sheet.title(), QStringLiteral("Algebra – weekly schedule"));

    sheet.setLocation(0, QStringLiteral("Room 7"));
    sheet.addClass();
    sheet.save();
    // The sheet's finished signal and the update of the group list are separate events, so each is
    // waited for before the stored group is compared.
    ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }));
    ASSERT_TRUE(test::processEventsUntil([&] { return stored().schedule.size() == 2; }));
    EXPECT_EQ(stored().schedule[0].location, "Room 7");
    // Save writes the copy taken at open(), name included. The rename to "Linear Algebra" is
    // therefore overwritten with "Algebra", and the later write wins for the whole group.
    EXPECT_EQ(stored().name, "Algebra") << "the copy is saved whole";
    EXPECT_EQ(stored().updatedAt, updatedAt) << "saving does not touch updatedAt";

    // Opened again, edited, not saved: the store keeps what it has.
    sheet.open();
    // open() replaces the sheet's rows with the stored ones: two after the save, and two again
    // after one was removed without saving.
    EXPECT_EQ(sheet.rowCount(), 2);
    sheet.removeClass(0);
    sheet.open();
    EXPECT_EQ(sheet.rowCount(), 2) << "Cancel drops the edits";
}

TEST_F(ScheduleSheetModelTest, ARefusedSaveKeepsTheSheetOpenWithTheReason)
{
    ScheduleSheetModel &sheet = openSheet(1);
    QSignalSpy finished(&sheet, &ScheduleSheetModel::finished);
    // The application's rules, under which a session of another user may
    // not write this user's groups.
    installAccessRules(services().store());
    // Changes whom the store takes the writer to be, while the sheet keeps the session it was
    // opened with. The group was stored before this, so it is the save that runs into the rules.
    services().store().setSignedInUid(QStringLiteral("someone-else"));
    sheet.save();
    // Waits for the end of saving rather than for finished, which must not be emitted here. Once
    // isSaving() is false the outcome is settled and a count of 0 means something.
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet.isSaving(); }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(sheet.failure().startsWith("The schedule was not saved: ")) << sheet.failure().toStdString();
    // A refused save is no problem of the rows, so the user can try again with the edits still in
    // place.
    EXPECT_TRUE(sheet.canSave());
}

// The group store leaves a group that names another owner alone, without an
// error: the sheet says so and stays open rather than close as if saved.
TEST_F(ScheduleSheetModelTest, AGroupTheStoreWillNotChangeKeepsTheSheetOpenWithTheReason)
{
    openSheet(1);
    const QString id = *stored().id;
    JobTask foreign = stored();
    foreign.userId = QStringLiteral("someone-else");
    // Written straight to the document store, past the task manager. The document stays at the
    // signed-in user's path while its userId field names someone else, which is the mismatch this
    // test is about.
    test::runTask(services().store().setDocument(StorePaths::task(m_uid, id), foreign.encode()));
    ASSERT_TRUE(test::processEventsUntil([&] { return stored().userId == QStringLiteral("someone-else"); }));
    // The copy made by openSheet() still names the signed-in user, so the sheet is opened again to
    // pick up the foreign owner.
    m_sheet->open();
    QSignalSpy finished(m_sheet.get(), &ScheduleSheetModel::finished);
    m_sheet->addClass();
    m_sheet->save();
    ASSERT_TRUE(test::processEventsUntil([&] { return !m_sheet->isSaving(); }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(m_sheet->failure(), "The schedule was not saved: this group is not one of your own.");
    // The class added above exists in the sheet's copy alone; the stored group still has the one
    // it was created with.
    EXPECT_EQ(stored().schedule.size(), 1) << "nothing was stored";
}

TEST_F(ScheduleSheetModelTest, TimesAndWeekdaysFollowTheLocale)
{
    // The time shown is 13 * 60 + 5 = 785 minutes. en_US and en_GB share a language but not a
    // clock, so the pair shows that the region decides between the 12- and 24-hour forms.
    const struct
    {
        const char *locale;
        bool twelveHour;
        const char *afternoon;
        const char *sunday;
        const char *monday;
    } cases[] = {
        {"en_US", true, "1:05 PM", "Sunday", "Monday"},
        {"de_DE", false, "13:05", "Sonntag", "Montag"},
        {"en_GB", false, "13:05", "Sunday", "Monday"},
    };
    for (const auto &entry : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(entry.locale)));
        EXPECT_EQ(ScheduleSheetModel::uses12HourClock(), entry.twelveHour) << entry.locale;
        EXPECT_EQ(plainSpaces(ScheduleSheetModel::timeText(13 * 60 + 5)), entry.afternoon) << entry.locale;
        // The list starts with Sunday in German too, whatever day the locale's week begins on.
        // Index i thus stands for weekday i + 1, matching the numbers the sheet stores.
        const QStringList days = ScheduleSheetModel::days();
        ASSERT_EQ(days.size(), 7);
        EXPECT_EQ(days[0], entry.sunday) << entry.locale;
        EXPECT_EQ(days[1], entry.monday) << entry.locale;
    }
}

TEST_F(ScheduleSheetModelTest, AddToCalendarWritesWeeklyEventsAndSaysWhereTheFileIs)
{
    // A Wednesday: the Monday class starts next Monday.
    clock().setNow(localTime(QDate(2024, 3, 13), QTime(8, 0)));
    // The stored class is dated 1 January, yet its event starts on 18 March: the export takes the
    // first Monday after the clock's 13 March and keeps just the times of day.
    ScheduleSheetModel &sheet = openSheet(1);
    sheet.setLocation(0, QStringLiteral("Room 101")); // unsaved, still exported
    sheet.addToCalendar();
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet.exportMessage().isEmpty(); }));
    EXPECT_EQ(sheet.exportMessage(), "Added 1 weekly event to the calendar file Calendar.ics.");
    EXPECT_FALSE(sheet.exportFailed());
    EXPECT_EQ(sheet.calendarFile(), CalendarStore::defaultFilePath());
    EXPECT_EQ(sheet.calendarFolder(), QFileInfo(CalendarStore::defaultFilePath()).path());

    // The file is parsed by the tests' own reader, so the checks rest on what was written and not
    // on what the model reports.
    test::ReadCalendar calendar = test::readCalendarFile(sheet.calendarFile());
    ASSERT_TRUE(calendar.isCalendar);
    ASSERT_EQ(calendar.events.size(), 1);
    const test::ReadEvent &event = calendar.events.constFirst();
    EXPECT_EQ(event.summary, "Algebra (MATH101)");
    EXPECT_EQ(event.location, "Room 101");
    EXPECT_EQ(event.rrule, "FREQ=WEEKLY");
    EXPECT_EQ(event.start, QDateTime(QDate(2024, 3, 18), QTime(9, 0)));
    EXPECT_EQ(event.end, QDateTime(QDate(2024, 3, 18), QTime(10, 30)));

    // Again, moved to another room: the class keeps its identity, so its
    // event is replaced, never doubled.
    const QString uid = event.uid;
    sheet.setLocation(0, QStringLiteral("Room 202"));
    sheet.addToCalendar();
    // The first export's message has the same text as the second's, so it cannot tell when the
    // second is done; the file's content can. value(0) gives an empty event when the list is
    // empty, so reading too early just means another round.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return test::readCalendarFile(sheet.calendarFile()).events.value(0).location == "Room 202"; }));
    // Replaces the list that the reference named event points into. That reference must not be
    // used from here on, which is why the uid was copied out before.
    calendar = test::readCalendarFile(sheet.calendarFile());
    ASSERT_EQ(calendar.events.size(), 1);
    EXPECT_EQ(calendar.events.constFirst().uid, uid);
    EXPECT_EQ(sheet.exportMessage(), "Added 1 weekly event to the calendar file Calendar.ics.");

    // The desktop's calendar application is offered the file, its file
    // manager the folder.
    test::OpenedUrls opened;
    // Routes file URLs to the open slot of the recorder, so no real application starts. The checks
    // in between do not return early, so the handler is removed before the recorder goes out of
    // scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    EXPECT_TRUE(sheet.openCalendarFile());
    EXPECT_TRUE(sheet.openCalendarFolder());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(opened.urls,
              (QList<QUrl>{QUrl::fromLocalFile(CalendarStore::defaultFilePath()),
                           QUrl::fromLocalFile(sheet.calendarFolder())}));
}

TEST_F(ScheduleSheetModelTest, ACalendarThatCannotBeWrittenIsShownAsAFailure)
{
    ScheduleSheetModel &sheet = openSheet(1);
    // Occupies the calendar's own path with text that is no calendar. The export has to refuse it
    // rather than overwrite or append to it, which the final read confirms byte for byte.
    QFile notes(CalendarStore::defaultFilePath());
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("my notes, not a calendar\n");
    notes.close();

    sheet.addToCalendar();
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet.exportMessage().isEmpty(); }));
    EXPECT_EQ(sheet.exportMessage(), "No default calendar available.");
    EXPECT_TRUE(sheet.exportFailed());
    EXPECT_EQ(sheet.calendarFile(), "") << "no file to open";
    EXPECT_EQ(sheet.calendarFolder(), "");
    EXPECT_FALSE(sheet.openCalendarFile());
    EXPECT_FALSE(sheet.openCalendarFolder());
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "my notes, not a calendar\n") << "the file is kept";
}
