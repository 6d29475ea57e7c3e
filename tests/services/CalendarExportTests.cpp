/*
 * Runs a class schedule through CalendarExport and checks the calendar file it leaves behind. A
 * test builds a JobTask with entry() and group(), runs the export task to its end with exportIn(),
 * then reads the saved file back as events, so the checks cover what reached the disk. The clock
 * is manual, so "the next Monday" is a fixed date that the expectations can spell out. Failures
 * arrive as AppError: some are raised under the CalendarExport domain, while a refused save keeps
 * the store's own domain.
 */
#include "platform/calendar/CalendarStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ManualClock.h"
#include "services/CalendarExport.h"
#include "support/CalendarFileReader.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

const QTimeZone berlin("Europe/Berlin");
const QTimeZone newYork("America/New_York");

// Days count from Sunday = 1, so friday is 6; Qt's own numbering starts at Monday = 1. The enum is
// unscoped so that its values convert straight to the qint64 day of entry().
enum Weekday { sunday = 1, monday, tuesday, wednesday, thursday, friday, saturday };

// Only the hour and minute count; the date is any day on which the time exists.
QDateTime at(int hour, int minute, const QTimeZone &zone = berlin)
{
    // On 1 December neither zone changes its clocks, so even 02:30 in New York exists here. Built
    // on 8 March 2026, that time would fall in the skipped hour.
    return QDateTime(QDate(2025, 12, 1), QTime(hour, minute), zone);
}

ClassSchedule entry(qint64 day, QDateTime start, QDateTime end, QString location = "Room 101")
{
    return {day, std::move(start), std::move(end), std::move(location)};
}

// The id keeps its default. Two tasks built with the same code are exported as the same group,
// which the replacement test relies on; in the title test a different code is enough for both sets
// of events to stay.
JobTask group(QList<ClassSchedule> schedule, QString code = "MATH101")
{
    JobTask task;
    task.name = "Algebra";
    task.code = std::move(code);
    task.schedule = std::move(schedule);
    return task;
}

// Returns the number of events saved. An AppError from the export leaves this function unchanged,
// so callers can catch it.
int exportIn(const JobTask &task, const QTimeZone &zone)
{
    return test::runTask(CalendarExport::exportScheduleToCalendar(task, zone));
}

// An action that returns normally reaches ADD_FAILURE, so a missing error fails the test too.
// Exceptions of other types pass through to the test framework.
void expectError(const std::function<void()> &action, int code, const QString &text)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), "CalendarExport");
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.description(), text);
    }
}

} // namespace

// The manual clock starts on Monday 5 January 2026, 09:00 UTC (10:00 in Berlin).
class CalendarExportTest : public test::TestEnvironment
{
protected:
    QString calendarPath() const { return CalendarStore::defaultFilePath(); }
    // The file is parsed again on each call, so a result taken before another export does not
    // change with it.
    test::ReadCalendar calendar() const { return test::readCalendarFile(calendarPath()); }
};

// Today counts as the next day even when the start time has passed: at 10:00 on Monday the 09:00
// class still lands on 5 January. Wednesday is two days on, the 7th, and Sunday six days on, the
// 11th.
TEST_F(CalendarExportTest, ThreeClassesBecomeThreeWeeklyEventsFromTheirNextDay)
{
    const JobTask task = group({
        entry(monday, at(9, 0), at(10, 30)), // today, although 09:00 has passed
        entry(wednesday, at(14, 15), at(15, 45), "Lab, B; 2nd floor\nNorth wing"),
        entry(sunday, at(18, 0), at(19, 0)),
    });

    EXPECT_EQ(exportIn(task, berlin), 3);

    const test::ReadCalendar written = calendar();
    ASSERT_EQ(written.events.size(), 3);
    // Three events share one time zone definition, and each refers to it by the same id. The
    // comparison looks at the end of the id, which leaves room for a prefix.
    ASSERT_EQ(written.timeZoneIds.size(), 1);
    EXPECT_TRUE(written.timeZoneIds[0].endsWith("Europe/Berlin"));
    // Expected times are plain wall-clock times without a zone; the zone is checked separately
    // through the events' ids. The comma, semicolon and line break in the second location must
    // survive writing and reading.
    const struct
    {
        QDateTime start;
        QDateTime end;
        QString location;
    } expected[] = {
        {{{2026, 1, 5}, {9, 0}}, {{2026, 1, 5}, {10, 30}}, "Room 101"},
        {{{2026, 1, 7}, {14, 15}}, {{2026, 1, 7}, {15, 45}}, "Lab, B; 2nd floor\nNorth wing"},
        {{{2026, 1, 11}, {18, 0}}, {{2026, 1, 11}, {19, 0}}, "Room 101"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const test::ReadEvent &event = written.events[i];
        EXPECT_EQ(event.summary, "Algebra (MATH101)");
        EXPECT_EQ(event.start, expected[i].start);
        EXPECT_EQ(event.end, expected[i].end);
        EXPECT_EQ(event.location, expected[i].location);
        EXPECT_EQ(event.startTzid, written.timeZoneIds[0]);
        EXPECT_EQ(event.endTzid, written.timeZoneIds[0]);
        EXPECT_EQ(event.rrule, "FREQ=WEEKLY");
    }
}

TEST_F(CalendarExportTest, TitleIsTheNameWithTheCodeInParenthesesWhenThereIsOne)
{
    exportIn(group({entry(tuesday, at(9, 0), at(10, 0))}, "MATH101"), berlin);
    exportIn(group({entry(tuesday, at(9, 0), at(10, 0))}, ""), berlin);

    const test::ReadCalendar written = calendar();
    ASSERT_EQ(written.events.size(), 2);
    EXPECT_EQ(written.events[0].summary, "Algebra (MATH101)");
    EXPECT_EQ(written.events[1].summary, "Algebra");
}

// Zero classes must not even create an empty calendar file.
TEST_F(CalendarExportTest, EmptyScheduleSavesNothing)
{
    EXPECT_EQ(exportIn(group({}), berlin), 0);

    EXPECT_FALSE(QFile::exists(calendarPath()));
}

// A null QDateTime stands for a time that was not given. Tuesday is the day after the clock's
// Monday, hence 6 January.
TEST_F(CalendarExportTest, MissingTimesDefaultToNineAndTen)
{
    exportIn(group({entry(tuesday, QDateTime(), QDateTime())}), berlin);

    ASSERT_EQ(calendar().events.size(), 1);
    EXPECT_EQ(calendar().events[0].start, QDateTime(QDate(2026, 1, 6), QTime(9, 0)));
    EXPECT_EQ(calendar().events[0].end, QDateTime(QDate(2026, 1, 6), QTime(10, 0)));
}

TEST_F(CalendarExportTest, StartTimeSkippedBySpringForwardMovesToTheNextValidTime)
{
    // Sunday 8 March 2026, 08:00 in New York: clocks went from 02:00 to 03:00.
    clock().setNow(std::chrono::system_clock::time_point(std::chrono::seconds(1772971200)));

    // 02:30 does not exist that day, so the start becomes 03:00, the first valid moment, and not
    // 03:30, which would equal the end. The end exists and stays, leaving a class of 30 minutes.
    EXPECT_EQ(exportIn(group({entry(sunday, at(2, 30, newYork), at(3, 30, newYork))}), newYork), 1);

    // With an empty list value(0) gives a default event, so the expectations fail instead of an
    // index running out of range.
    const test::ReadEvent event = calendar().events.value(0);
    EXPECT_EQ(event.start, QDateTime(QDate(2026, 3, 8), QTime(3, 0)));
    EXPECT_EQ(event.end, QDateTime(QDate(2026, 3, 8), QTime(3, 30)));
    EXPECT_TRUE(event.startTzid.endsWith("America/New_York"));
}

// Each class keeps its identity: exporting again replaces the group's
// events (a class taken off the schedule goes), never adds a second set, and
// leaves the user's own events and another group's alone.
TEST_F(CalendarExportTest, ExportingAgainReplacesTheGroupsEventsAndKeepsTheUsersEvents)
{
    // The user's event is in the file before the first export, so the export has to add to an
    // existing calendar.
    QFile file(calendarPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Someone//Else//EN\r\nBEGIN:VEVENT\r\nUID:user-1\r\n"
               "DTSTAMP:20250101T000000Z\r\nDTSTART:20250102T100000Z\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
               "END:VCALENDAR\r\n");
    file.close();
    const JobTask task = group({entry(monday, at(9, 0), at(10, 0)), entry(friday, at(9, 0), at(10, 0))});

    JobTask other = group({entry(tuesday, at(8, 0), at(9, 0))}, "BIO200");
    other.id = "bio";

    exportIn(task, berlin);
    exportIn(other, berlin);
    // Four events by now: the dentist, two of MATH101 and one of BIO200. Repeating the first
    // export must give the same four.
    const QList<test::ReadEvent> first = calendar().events;
    exportIn(task, berlin);

    const test::ReadCalendar written = calendar();
    ASSERT_EQ(written.events.size(), 4);
    EXPECT_EQ(written.events[0].summary, "Dentist");
    EXPECT_EQ(written.timeZoneIds.size(), 1);
    QStringList uids;
    for (const test::ReadEvent &event : written.events)
        uids.append(event.uid);
    // Replaced events may come back at another position, so the identities are compared sorted.
    uids.sort();
    QStringList firstUids;
    for (const test::ReadEvent &event : first)
        firstUids.append(event.uid);
    firstUids.sort();
    EXPECT_EQ(uids, firstUids) << "the same events, by identity";

    // Only the Friday class is left and its time has moved. From four events one goes, the Monday
    // class, and Friday 9 January now starts at 11:00.
    exportIn(group({entry(friday, at(11, 0), at(12, 0))}), berlin);
    const QList<test::ReadEvent> edited = calendar().events;
    ASSERT_EQ(edited.size(), 3) << "the Monday class went";
    EXPECT_EQ(edited[0].summary, "Dentist");
    EXPECT_TRUE(std::any_of(edited.begin(), edited.end(),
                            [](const test::ReadEvent &event) { return event.summary == "Algebra (BIO200)"; }));
    EXPECT_TRUE(std::any_of(edited.begin(), edited.end(), [](const test::ReadEvent &event) {
        return event.start == QDateTime(QDate(2026, 1, 9), QTime(11, 0));
    }));
}

// Classes are saved one by one in schedule order, with no rollback: Monday is stored, Thursday is
// refused and Friday is never reached. The store's error comes through with its own domain.
TEST_F(CalendarExportTest, RefusedSaveEndsTheExportAndKeepsTheEventsBeforeIt)
{
    const JobTask task = group({
        entry(monday, at(9, 0), at(10, 0)),
        entry(thursday, at(23, 0), at(1, 0)), // runs past midnight: ends before it starts
        entry(friday, at(9, 0), at(10, 0)),
    });

    try {
        exportIn(task, berlin);
        FAIL() << "the export did not fail";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), "CalendarStore");
        EXPECT_EQ(error.description(), "The start date must be before the end date.");
    }
    ASSERT_EQ(calendar().events.size(), 1);
    EXPECT_EQ(calendar().events[0].start, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
}

TEST_F(CalendarExportTest, WeekdayOutsideOneToSevenEndsTheExportWithAnError)
{
    // 0 and 8 lie just outside the valid range, and -1 covers negative values. None of them may
    // leave a file behind.
    for (qint64 day : {0, 8, -1}) {
        expectError([&] { exportIn(group({entry(day, at(9, 0), at(10, 0))}), berlin); }, CalendarExport::invalidWeekday,
                    "The schedule has a day of the week outside 1 to 7.");
    }
    EXPECT_FALSE(QFile::exists(calendarPath()));
}

TEST_F(CalendarExportTest, CalendarFolderThatCannotBeWrittenMeansAccessWasNotGranted)
{
    // The data folder's place is taken by a file.
    const QString occupied = dataFolder() + "/occupied";
    QFile file(occupied);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // With a plain file as the data folder, no calendar can be created inside it. The preferences
    // go to the fixture's real folder, because nothing can be stored below the occupied path.
    Environment::install(std::make_shared<Environment>(AppInfo(), Paths(occupied, occupied + "/Documents"),
                                                       std::make_shared<ManualClock>(),
                                                       std::make_shared<Preferences>(dataFolder() + "/p.ini")));

    expectError([] { exportIn(group({entry(monday, at(9, 0), at(10, 0))}), berlin); }, CalendarExport::accessNotGranted,
                "Calendar access was not granted.");
}

// A file that does not parse as a calendar is refused, not overwritten; its bytes must be the same
// afterwards.
TEST_F(CalendarExportTest, SomethingElseAtTheCalendarsPlaceMeansNoDefaultCalendar)
{
    QFile file(calendarPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a calendar");
    file.close();

    expectError([] { exportIn(group({entry(monday, at(9, 0), at(10, 0))}), berlin); },
                CalendarExport::noDefaultCalendar, "No default calendar available.");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a calendar");
}
