// Due dates as the AI writes them, read in New York (west of UTC, with a
// daylight-saving change on 9 March 2025) with an English locale: fixed
// formats, relative phrases around weekdays and month ends, and where the
// reading gives up.

#include "models/DueDateParser.h"
#include "platform/system/Environment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace quorvel;

namespace {

// The zone is built on the first call and kept for the whole run, so the returned reference stays
// valid for every caller.
const QTimeZone &newYork()
{
    static const QTimeZone zone("America/New_York");
    return zone;
}

// "2025-03-12T15:30" on New York's clocks.
QDateTime local(const char *wallClock)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(wallClock), Qt::ISODate);
    // Text without an offset is read in the machine's own zone. setTimeZone keeps the date and
    // clock digits and swaps the zone, so 15:30 stays 15:30; toTimeZone would keep the instant and
    // move the clock instead.
    time.setTimeZone(newYork());
    return time;
}

// Gives the instant an ISO date is expected to mean. For "2025-03-14" that is 20:00 on 13 March in
// New York, four hours behind UTC after the clock change.
QDateTime utcMidnight(const char *day)
{
    return QDate::fromString(QString::fromLatin1(day), Qt::ISODate).startOfDay(QTimeZone::utc());
}

// One reading: text as understood at the moment now. An absent text differs from an empty one, and
// an absent expected means that the parser must give no date.
struct DueDateCase
{
    const char *now; // New York wall clock
    std::optional<QString> text;
    std::optional<QDateTime> expected;
};

// Builds a new parser for each row, since the parser receives its current time, zone and locale
// when it is constructed. Fixing all three keeps the machine's settings out of the result.
void expectReadings(const std::vector<DueDateCase> &cases)
{
    for (const DueDateCase &entry : cases) {
        SCOPED_TRACE(entry.text.value_or(QStringLiteral("<none>")).toStdString() + " at " + entry.now);
        const DueDateParser parser(local(entry.now), newYork(), QLocale(QLocale::English, QLocale::UnitedStates));
        const std::optional<QDateTime> result = parser.parseDueDate(entry.text);
        // Stops at the first row where only one side has a date; later rows of that call are then
        // not checked. It also makes the dereference of expected below valid, because both sides
        // are known to agree on having a value.
        ASSERT_EQ(result.has_value(), entry.expected.has_value());
        if (result) {
            // QDateTime compares instants, not zones, so a result in New York time can equal an
            // expectation given in UTC.
            EXPECT_EQ(*result, *entry.expected) << result->toString(Qt::ISODateWithMs).toStdString();
        }
    }
}

// A Wednesday shortly after the clock change, so phrases counted forward from here do not cross
// it.
constexpr const char *wednesday = "2025-03-12T15:30";

} // namespace

// Slashed dates are read month first, so "03/04/2025" is 4 March; "14/03/2025" has no such month
// and is read day first. An ISO date must fill the text exactly, which is why a leading space
// gives no date, and a day that does not exist, such as 30 February, gives none either.
TEST(DueDateParserTest, FixedFormatsGiveMidnight)
{
    expectReadings({
        {wednesday, std::nullopt, std::nullopt},
        {wednesday, QString(), std::nullopt},
        {wednesday, "someday", std::nullopt},
        // ISO dates are midnight UTC: the evening before in New York.
        {wednesday, "2025-03-14", utcMidnight("2025-03-14")},
        {wednesday, "2025-02-30", std::nullopt},
        {wednesday, " 2025-03-14", std::nullopt},
        {wednesday, "03/04/2025", local("2025-03-04T00:00")},
        {wednesday, "14/03/2025", local("2025-03-14T00:00")},
        {wednesday, "March 14, 2025", local("2025-03-14T00:00")},
        {wednesday, "Mar 14, 2025", local("2025-03-14T00:00")},
        {wednesday, "14 March 2025", local("2025-03-14T00:00")},
    });
}

// "today" and "tomorrow" must be the whole text apart from case and outer whitespace, so "today."
// gives nothing. Other phrases are found inside longer text: "next weekend" contains "next week"
// and gives 19 March, and "within 10 days" contains "in 10 days", while a bare "10 days" does not.
// A month ahead is cut to the month's length: 31 January gives 28 February.
TEST(DueDateParserTest, RelativePhrasesKeepTheTimeOfDay)
{
    expectReadings({
        {wednesday, "Today", local(wednesday)},
        {wednesday, " today\t", local(wednesday)},
        {wednesday, "today.", std::nullopt},
        {wednesday, "Tomorrow", local("2025-03-13T15:30")},
        {wednesday, "Tomorrow at 5", std::nullopt},
        // Over the change to daylight-saving time the clock time stays.
        {"2025-03-08T15:30", "tomorrow", local("2025-03-09T15:30")},
        {wednesday, "next weekend", local("2025-03-19T15:30")},
        {wednesday, "by next month", local("2025-04-12T15:30")},
        {"2025-01-31T09:00", "next month", local("2025-02-28T09:00")},
        {wednesday, "in 3 days", local("2025-03-15T15:30")},
        {wednesday, "10 days", std::nullopt},
        {wednesday, "within 10 days", local("2025-03-22T15:30")},
        {wednesday, "due in 10 days please", local("2025-03-22T15:30")},
        {wednesday, "in 10 weeks", local("2025-05-21T15:30")},
    });
}

// A weekday means the first such day after today, never today itself: "wednesday" on Wednesday 12
// March gives the 19th. "next" adds seven days to that, giving the 26th. The name must be the
// whole text, apart from "this" or "next" before it, so "friday afternoon" gives no date.
TEST(DueDateParserTest, WeekdaysAreTheComingOneOrTheOneAWeekLater)
{
    const char *friday = "2025-03-14T15:30";
    expectReadings({
        {wednesday, "friday", local("2025-03-14T15:30")},
        {wednesday, "This Friday", local("2025-03-14T15:30")},
        {wednesday, "next friday", local("2025-03-21T15:30")},
        {wednesday, "monday", local("2025-03-17T15:30")},
        {wednesday, "wednesday", local("2025-03-19T15:30")},
        {wednesday, "next wednesday", local("2025-03-26T15:30")},
        {wednesday, "friday afternoon", std::nullopt},
        {friday, "friday", local("2025-03-21T15:30")},
        {friday, "next friday", local("2025-03-28T15:30")},
        {"2025-03-15T15:30", "sunday", local("2025-03-16T15:30")},
    });
}

// The week ends on the coming Friday, and on a Friday that is the one seven days later. The
// month's end may be today, as on 31 January. The short forms are found inside words too: "meow"
// contains "eow", and "geometry" contains "eom".
TEST(DueDateParserTest, EndsOfWeekAndMonth)
{
    expectReadings({
        {"2025-03-13T10:00", "eow", local("2025-03-14T10:00")},
        {"2025-03-14T10:00", "end of week", local("2025-03-21T10:00")},
        {"2025-03-15T10:00", "eow", local("2025-03-21T10:00")},
        {"2025-03-16T10:00", "EOW", local("2025-03-21T10:00")},
        {"2025-03-13T10:00", "meow", local("2025-03-14T10:00")},
        {"2025-01-31T10:00", "end of month", local("2025-01-31T10:00")},
        {"2024-02-01T10:00", "end of month", local("2024-02-29T10:00")},
        {"2025-02-01T10:00", "geometry", local("2025-02-28T10:00")},
    });
}

// The counts fail at different steps. 9000000000000000000 still fits a signed 64-bit integer,
// while 2000000000000000000 weeks fits only until it is multiplied by seven. 3000000 days is a
// harmless number, but over 8,000 years ahead it leads past the year 9999.
TEST(DueDateParserTest, CountsBeyondTheCalendarGiveNoDate)
{
    expectReadings({
        // Too large for a 64-bit integer: the count is skipped and later rules read on.
        {"2025-03-13T10:00", "in 99999999999999999999 weeks", std::nullopt},
        {"2025-03-13T10:00", "in 99999999999999999999 weeks, eow", local("2025-03-14T10:00")},
        // Readable counts whose date no calendar holds.
        {"2025-03-13T10:00", "in 9000000000000000000 days", std::nullopt},
        {"2025-03-13T10:00", "in 2000000000000000000 weeks", std::nullopt},
        {"2025-03-13T10:00", "in 3000000 days", std::nullopt},
    });
}

// The free functions take no current time, unlike the parser above, so their tests need the
// environment that supplies the clock.
class DueDateParserEnvironmentTest : public test::TestEnvironment
{
};

TEST_F(DueDateParserEnvironmentTest, NowComesFromTheEnvironmentsClock)
{
    // With the clock held still, the call and its expectation see the same moment; a running clock
    // could move between the two.
    clock().setNow(std::chrono::system_clock::from_time_t(1'741'800'000));
    EXPECT_EQ(parseNaturalLanguageDate(QStringLiteral("today")), clock().nowDateTime());
    // The day is added in local time, which keeps the clock time across a daylight-saving change.
    // Added in UTC, it would be a plain 24 hours.
    EXPECT_EQ(parseDueDate(QStringLiteral("tomorrow")), clock().nowDateTime().toLocalTime().addDays(1));
}
