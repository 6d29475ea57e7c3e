/*
 * Turns a due-date text into a moment by trying ever looser readings: ISO date, fixed patterns,
 * then relative phrases. The first reading that yields a date wins, and one that yields none
 * passes the text on. Relative results are counted from m_now, which is fixed at construction, so
 * one parser answers consistently even across midnight. Every computed date passes
 * withinStorableYears, and day counts are bounded before any calendar arithmetic.
 */
#include "DueDateParser.h"

#include "platform/system/Environment.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

// Tried in this order, so "03/04/2025" is March 4, while "25/12/2025" has no month 25 and falls
// through to the day-first pattern.
constexpr const char *datePatterns[] = {"yyyy-MM-dd",   "MM/dd/yyyy",  "dd/MM/yyyy",
                                        "MMMM d, yyyy", "MMM d, yyyy", "d MMMM yyyy"};
// Indexed by the calendar's weekday number minus one.
constexpr const char *weekdayNames[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
constexpr const char *nextWeekdayPrefix = "next ";
constexpr const char *dayCountPattern = R"(in (\d+) day)";
constexpr const char *weekCountPattern = R"(in (\d+) week)";
constexpr int friday = 6;
// Days from year 1 to year 9999 are fewer: a larger count is none at once,
// before any arithmetic could overflow.
constexpr qint64 largestDayCount = 3'700'000;

// Lower-cased, blanks and tabs cut from both ends (line breaks stay).
QString phraseOf(const QString &text)
{
    const QString lowered = text.toLower();
    qsizetype begin = 0;
    qsizetype end = lowered.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && isBlank(lowered[begin]))
        ++begin;
    while (end > begin && isBlank(lowered[end - 1]))
        --end;
    return lowered.mid(begin, end - begin);
}

std::optional<QDateTime> withinStorableYears(const QDateTime &date)
{
    if (!date.isValid() || date.date().year() < 1 || date.date().year() > 9999)
        return std::nullopt;
    return date;
}

} // namespace

// Members are initialized in their declared order: m_now reads timeZone before the next line moves
// from it.
DueDateParser::DueDateParser(QDateTime now, QTimeZone timeZone, QLocale locale)
    : m_now(now.toTimeZone(timeZone))
    , m_timeZone(std::move(timeZone))
    , m_locale(std::move(locale))
{
}

DueDateParser DueDateParser::current()
{
    return DueDateParser(Environment::current().clock().nowDateTime(), QTimeZone::systemTimeZone(), QLocale());
}

std::optional<QDateTime> DueDateParser::parseDueDate(const std::optional<QString> &text) const
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Must come before patternDate, which also knows "yyyy-MM-dd" but would place the date at
    // local midnight instead of UTC.
    if (std::optional<QDateTime> date = isoFullDate(*text))
        return date;
    if (std::optional<QDateTime> date = patternDate(*text))
        return date;
    return parseNaturalLanguageDate(*text);
}

std::optional<QDateTime> DueDateParser::isoFullDate(const QString &text) const
{
    static const QRegularExpression fullDate(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})")));
    const QRegularExpressionMatch match = fullDate.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A date that is not in the calendar, such as "2025-02-30", is none.
    if (!date.isValid())
        return std::nullopt;
    return withinStorableYears(date.startOfDay(QTimeZone::utc()));
}

std::optional<QDateTime> DueDateParser::patternDate(const QString &text) const
{
    for (const char *pattern : datePatterns) {
        const QDate date = m_locale.toDate(text, QString::fromLatin1(pattern));
        if (date.isValid())
            return withinStorableYears(date.startOfDay(m_timeZone));
    }
    return std::nullopt;
}

std::optional<QDateTime> DueDateParser::parseNaturalLanguageDate(const QString &text) const
{
    const QString phrase = phraseOf(text);
    if (phrase == QLatin1String("today"))
        return m_now;
    if (phrase == QLatin1String("tomorrow"))
        return plusDays(1);
    if (phrase.contains(QLatin1String("next week")))
        return plusDays(7);
    // addMonths holds the day within the shorter month: January 31, 2025 becomes February 28.
    if (phrase.contains(QLatin1String("next month")))
        return withinStorableYears(m_now.addMonths(1));
    if (std::optional<QDateTime> date = weekdayDate(phrase))
        return date;
    if (const std::optional<qint64> days = countIn(phrase, QString::fromLatin1(dayCountPattern)))
        return plusDays(*days);
    if (const std::optional<qint64> weeks = countIn(phrase, QString::fromLatin1(weekCountPattern))) {
        qint64 days = 0;
        // The product could exceed 64 bits before plusDays gets to check its bound.
        if (qMulOverflow(*weeks, qint64(7), &days))
            return std::nullopt;
        return plusDays(days);
    }
    if (phrase.contains(QLatin1String("end of week")) || phrase.contains(QLatin1String("eow"))) {
        // On a Monday (2) this is (7 + 6 - 2) % 7 = 4 days. On a Friday it is 0, which is turned
        // into a full week.
        const int daysToFriday = (7 + friday - todaysWeekday()) % 7;
        return plusDays(daysToFriday == 0 ? 7 : daysToFriday);
    }
    // On March 14 this adds 31 - 14 = 17 days; on the month's last day it adds 0 and gives today.
    if (phrase.contains(QLatin1String("end of month")) || phrase.contains(QLatin1String("eom")))
        return plusDays(m_now.date().daysInMonth() - m_now.date().day());
    return std::nullopt;
}

std::optional<QDateTime> DueDateParser::weekdayDate(const QString &phrase) const
{
    const int today = todaysWeekday();
    for (int weekday = 1; weekday <= 7; ++weekday) {
        const QString name = QString::fromLatin1(weekdayNames[weekday - 1]);
        // On a Wednesday (4), Friday (6) is 2 days ahead and "next friday" 9; Monday (2) gives -2,
        // so 5 days.
        const int difference = weekday - today;
        // The coming one: 1 to 7 days ahead, a week on the day itself.
        const int daysAhead = difference > 0 ? difference : difference + 7;
        // The "next" form may stand inside a longer phrase; the plain and "this" forms must be the
        // whole phrase.
        if (phrase.contains(QString::fromLatin1(nextWeekdayPrefix) + name))
            return plusDays(daysAhead + 7);
        if (phrase == name || phrase == QStringLiteral("this ") + name)
            return plusDays(daysAhead);
    }
    return std::nullopt;
}

std::optional<qint64> DueDateParser::countIn(const QString &phrase, const QString &pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(phrase);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits;
    // The patterns have digits only in their number, so the digits of the whole match are the
    // count: "in 12 day" gives 12. A number too long for 64 bits fails the conversion and ends as
    // none.
    for (const QChar c : match.captured(0)) {
        if (c.isDigit())
            digits.append(c);
    }
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

std::optional<QDateTime> DueDateParser::plusDays(qint64 days) const
{
    if (days > largestDayCount || days < -largestDayCount)
        return std::nullopt;
    return withinStorableYears(m_now.addDays(days));
}

// Maps Qt's Sunday 7 to 7 % 7 + 1 = 1, Monday 1 to 2 and Saturday 6 to 7, matching weekdayNames
// and friday.
int DueDateParser::todaysWeekday() const
{
    // Qt numbers Monday 1 to Sunday 7.
    return m_now.date().dayOfWeek() % 7 + 1;
}

// Builds a new parser at each call, so two calls may see different moments.
std::optional<QDateTime> parseDueDate(const std::optional<QString> &text)
{
    return DueDateParser::current().parseDueDate(text);
}

std::optional<QDateTime> parseNaturalLanguageDate(const QString &text)
{
    return DueDateParser::current().parseNaturalLanguageDate(text);
}

} // namespace quorvel
