/*
 * Checks how CalendarStore looks after one iCalendar file: where it is, what it accepts at that
 * path, what saving adds and what a refused or failed save leaves behind. Tests save through the
 * store and then look at the file itself, as raw bytes when it must be unchanged or exactly
 * escaped, and through test::readCalendarFile when components, zones and fields matter. The file
 * is the state that store and test share, so tests also replace or remove it under a living store
 * to see that it follows the disk.
 */
#include "platform/calendar/CalendarStore.h"
#include "platform/system/AppError.h"
#include "support/CalendarFileReader.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A zone with daylight saving time, so its events need a VTIMEZONE in the file, unlike those in
// UTC.
const QTimeZone berlin("Europe/Berlin");

// Negative minutes put the end before the start, which the refusal test relies on: -60 from 10:00
// ends at 09:00.
CalendarEvent event(const QString &title, QDateTime start, int minutes = 90)
{
    return {title, QStringLiteral("Room 1"), start, start.addSecs(minutes * 60), berlin, true};
}

// A missing file gives empty bytes, just as an empty one does.
QByteArray contents(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Replaces what the file held. The folder must exist already, and the file is closed on return, so
// a store can read it at once.
void write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
}

} // namespace

class CalendarStoreTest : public test::TestEnvironment
{
protected:
    QString calendarPath() const { return dataFolder() + "/Calendar.ics"; }
    const QDateTime monday = QDateTime(QDate(2026, 1, 5), QTime(10, 0), berlin);
};

TEST_F(CalendarStoreTest, LivesInTheDataFolder)
{
    EXPECT_EQ(CalendarStore::defaultFilePath(), calendarPath());
}

TEST_F(CalendarStoreTest, AccessNeedsAFolderThatCanBeWritten)
{
    CalendarStore inNewFolder(dataFolder() + "/calendars/Calendar.ics");
    EXPECT_TRUE(inNewFolder.requestFullAccess());
    EXPECT_TRUE(QDir(dataFolder() + "/calendars").exists());

    // A file where the folder should be: the folder can never exist.
    write(dataFolder() + "/occupied", "x");
    // The parent of this path is a regular file, so creating the folder fails whatever the user's
    // permissions are.
    CalendarStore blocked(dataFolder() + "/occupied/Calendar.ics");
    EXPECT_FALSE(blocked.requestFullAccess());
}

TEST_F(CalendarStoreTest, OnlyACalendarOrNothingAtThePathServesAsTheDefaultCalendar)
{
    CalendarStore store(calendarPath());
    // With no file yet the answer is yes, since saving can create one.
    EXPECT_TRUE(store.hasDefaultCalendar());

    write(calendarPath(), "my notes, not a calendar");
    EXPECT_FALSE(store.hasDefaultCalendar());
    // The store must throw rather than replace a file it does not recognise, and the next line
    // checks that the notes survived.
    EXPECT_THROW(store.save(event("Algebra", monday)), AppError);
    EXPECT_EQ(contents(calendarPath()), "my notes, not a calendar");

    // The file goes first because a folder cannot be made where a file stands.
    QFile::remove(calendarPath());
    QDir().mkpath(calendarPath());
    EXPECT_FALSE(store.hasDefaultCalendar());
}

TEST_F(CalendarStoreTest, SavingKeepsTheUsersEventsAndDefinesEachZoneOnceBeforeTheEvents)
{
    // The user's calendar has a single event in UTC and no VTIMEZONE, so the first save has to put
    // a zone ahead of an event that is already there.
    write(calendarPath(),
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Someone//Else//EN\r\n"
          "BEGIN:VEVENT\r\nUID:user-1\r\nDTSTAMP:20250101T000000Z\r\n"
          "DTSTART:20250102T100000Z\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    CalendarStore store(calendarPath());

    store.save(event("Algebra", monday));
    // In the same zone as the first, so the definition already in the file must be used again and
    // not repeated.
    store.save(event("Physics", monday.addDays(2)));

    const test::ReadCalendar calendar = test::readCalendarFile(calendarPath());
    ASSERT_TRUE(calendar.isCalendar);
    EXPECT_EQ(calendar.componentKinds, QStringList({"VTIMEZONE", "VEVENT", "VEVENT", "VEVENT"}));
    ASSERT_EQ(calendar.events.size(), 3);
    EXPECT_EQ(calendar.events[0].uid, "user-1");
    EXPECT_EQ(calendar.events[0].summary, "Dentist");
    EXPECT_EQ(calendar.events[1].summary, "Algebra");
    // The reader gives the written clock time without its zone, so it is compared with a plain
    // 10:00, two days after Monday the 5th.
    EXPECT_EQ(calendar.events[2].start, QDateTime(QDate(2026, 1, 7), QTime(10, 0)));
    EXPECT_EQ(calendar.events[2].startTzid, calendar.timeZoneIds.first());
    // Only the end is compared, as the identifier may carry a prefix before the zone's name.
    EXPECT_TRUE(calendar.timeZoneIds.first().endsWith("Europe/Berlin"));
    EXPECT_NE(calendar.events[1].uid, calendar.events[2].uid);
}

TEST_F(CalendarStoreTest, TextIsEscapedAndReadsBackUnchanged)
{
    CalendarStore store(calendarPath());
    CalendarEvent tricky = event("Chemistry, part 1; lab\nbring goggles \\ gloves", monday);
    tricky.location = "Building C, Room 2; Floor 3\nEast wing";

    store.save(tricky);

    const QByteArray raw = contents(calendarPath());
    // In the file a comma becomes \, and a semicolon \; while a line break becomes \n and a
    // backslash is doubled; the C++ literal doubles each backslash once more. Both lines stay
    // below the 75 bytes at which iCalendar folds lines, so longer text could break this search.
    EXPECT_TRUE(raw.contains("SUMMARY:Chemistry\\, part 1\\; lab\\nbring goggles \\\\ gloves"));
    EXPECT_TRUE(raw.contains("LOCATION:Building C\\, Room 2\\; Floor 3\\nEast wing"));
    const test::ReadCalendar calendar = test::readCalendarFile(calendarPath());
    ASSERT_EQ(calendar.events.size(), 1);
    EXPECT_EQ(calendar.events[0].summary, tricky.title);
    EXPECT_EQ(calendar.events[0].location, tricky.location);
}

// A computer set to UTC names its zone "Etc/UTC" (or "Etc/GMT", ...), which
// libical knows as zones of their own: each is still written as UTC.
TEST_F(CalendarStoreTest, UtcEventsAreWrittenInUtcWithoutAZoneDefinition)
{
    for (const QTimeZone &zone : {QTimeZone::utc(), QTimeZone("Etc/UTC"), QTimeZone("Etc/GMT"), QTimeZone("Zulu")}) {
        ASSERT_TRUE(zone.isValid());
        // Each zone starts without a file, or the events of earlier rounds would be counted too.
        QFile::remove(calendarPath());
        CalendarStore store(calendarPath());
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), zone);

        store.save({"Standup", {}, start, start.addSecs(900), zone, true});

        const test::ReadCalendar calendar = test::readCalendarFile(calendarPath());
        EXPECT_TRUE(calendar.timeZoneIds.isEmpty()) << zone.id().constData();
        ASSERT_EQ(calendar.events.size(), 1);
        EXPECT_TRUE(calendar.events[0].startIsUtc) << zone.id().constData();
        EXPECT_EQ(calendar.events[0].start, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        EXPECT_TRUE(calendar.events[0].location.isEmpty());
        EXPECT_EQ(calendar.events[0].rrule, "FREQ=WEEKLY");
    }
}

TEST_F(CalendarStoreTest, EventEndingBeforeItStartsIsRefusedAndNothingIsWritten)
{
    CalendarStore store(calendarPath());
    // Gives the file something to lose, so that the comparison at the end means more than a
    // missing file staying missing.
    store.save(event("Algebra", monday));
    const QByteArray before = contents(calendarPath());

    try {
        store.save(event("Night class", monday, -60));
        FAIL() << "saved an event that ends before it starts";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), "CalendarStore");
        EXPECT_EQ(error.description(), "The start date must be before the end date.");
    }
    EXPECT_EQ(contents(calendarPath()), before);
}

TEST_F(CalendarStoreTest, OnAFullDiskTheCalendarStaysAsItWasAndTheFailureSaysWhy)
{
    const test::FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    const QString path = disk.path() + "/Calendar.ics";
    CalendarStore store(path);
    // Saved while there is still room: the failing save then has a good calendar that it could
    // damage.
    store.save(event("Algebra", monday));
    const QByteArray before = contents(path);
    disk.fill();

    try {
        store.save(event("Geometry", monday.addDays(1)));
        ADD_FAILURE() << "an event was reported saved on a full disk";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), "CalendarStore");
        EXPECT_TRUE(error.description().startsWith("The calendar file could not be written: "));
        // Compared with the system's own text for ENOSPC, so the check does not depend on the
        // wording or language of that message.
        EXPECT_TRUE(error.description().contains(qt_error_string(ENOSPC))) << error.description().toStdString();
    }
    EXPECT_EQ(contents(path), before);
    // Beside the calendar only the file that fills the disk may remain, so a failed save must not
    // leave a partly written file behind.
    EXPECT_EQ(test::namesIn(disk.path()), QStringList({"Calendar.ics", "filler"}));
}
