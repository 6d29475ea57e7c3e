/*
 * Turns a date, hour and minute in a time zone into one moment and checks the choice made on days
 * when the zone's clock jumps. A table of local times is compared in UTC, which makes the chosen
 * offset visible; a second test passes input that names no time and expects an empty result.
 */
#include "platform/calendar/WallClockTime.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(WallClockTimeTest, SkippedTimesMoveToTheEndOfTheGapAndRepeatedOnesTakeTheFirst)
{
    const struct
    {
        const char *zone;
        QDate day;
        int hour;
        int minute;
        // The offset shows in this text: 01:30 on 1 November is 05:30Z at UTC-4, and the second
        // 01:30, at UTC-5, would be 06:30Z.
        const char *expectedUtc;
    } cases[] = {
        {"America/New_York", {2026, 3, 7}, 2, 30, "2026-03-07T07:30:00Z"}, // ordinary day, EST
        {"America/New_York", {2026, 3, 8}, 1, 59, "2026-03-08T06:59:00Z"}, // just before the gap
        {"America/New_York", {2026, 3, 8}, 2, 0, "2026-03-08T07:00:00Z"},  // skipped: 03:00 EDT
        {"America/New_York", {2026, 3, 8}, 2, 30, "2026-03-08T07:00:00Z"}, // skipped: 03:00 EDT
        {"America/New_York", {2026, 3, 8}, 3, 0, "2026-03-08T07:00:00Z"},
        {"America/New_York", {2026, 11, 1}, 1, 30, "2026-11-01T05:30:00Z"}, // repeated: the first, EDT
        {"America/New_York", {2026, 11, 1}, 2, 0, "2026-11-01T07:00:00Z"},
        {"Europe/Berlin", {2026, 3, 29}, 2, 30, "2026-03-29T01:00:00Z"},  // skipped: 03:00 CEST
        {"Europe/Berlin", {2026, 10, 25}, 2, 30, "2026-10-25T00:30:00Z"}, // repeated: the first, CEST
        {"UTC", {2026, 1, 5}, 9, 0, "2026-01-05T09:00:00Z"},
    };
    for (const auto &entry : cases) {
        const QTimeZone zone(entry.zone);
        const auto moment = wallClockTime(entry.day, entry.hour, entry.minute, zone);
        // The lines below dereference the result, so an empty one has to end the test here.
        ASSERT_TRUE(moment.has_value()) << entry.zone << " " << entry.expectedUtc;
        EXPECT_EQ(moment->toUTC().toString(Qt::ISODate), entry.expectedUtc) << entry.zone;
        // The UTC text says nothing of the zone the result carries, so that is compared
        // separately.
        EXPECT_EQ(moment->timeZone(), zone);
    }
}

TEST(WallClockTimeTest, InvalidInputGivesNoTime)
{
    const QTimeZone berlin("Europe/Berlin");
    // 24 and 60 are one past the last valid hour and minute; neither is carried over into the next
    // day or hour.
    EXPECT_FALSE(wallClockTime(QDate(2026, 1, 5), 24, 0, berlin));
    EXPECT_FALSE(wallClockTime(QDate(2026, 1, 5), 9, 60, berlin));
    EXPECT_FALSE(wallClockTime(QDate(), 9, 0, berlin));
    EXPECT_FALSE(wallClockTime(QDate(2026, 1, 5), 9, 0, QTimeZone()));
}
