#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quorvel {

// Reads the loose due-date texts of an AI reply ("2025-03-14",
// "March 14, 2025", "next friday", "in 3 days", "eom") as dates, seen from
// one moment in one time zone and locale. Results that are relative to now
// keep now's time of day; dates outside the years 1 to 9999 count as none.
class DueDateParser
{
public:
    DueDateParser(QDateTime now, QTimeZone timeZone, QLocale locale);
    // Now from the Environment's clock, the system's time zone and the
    // default locale, read at this call.
    static DueDateParser current();

    // An ISO 8601 full date (midnight UTC), else the first of the patterns
    // "yyyy-MM-dd", "MM/dd/yyyy", "dd/MM/yyyy", "MMMM d, yyyy", "MMM d, yyyy",
    // "d MMMM yyyy" that reads the whole text (local midnight; month names of
    // the locale), else parseNaturalLanguageDate. None for no or empty text.
    std::optional<QDateTime> parseDueDate(const std::optional<QString> &text) const;
    // Relative phrases, lower-cased and trimmed of blanks and tabs: "today",
    // "tomorrow", "...next week...", "...next month...", weekdays ("friday",
    // "this friday": the coming one; "next friday": the one a week after),
    // "in N days", "in N weeks", end of week (the coming Friday), end of month.
    std::optional<QDateTime> parseNaturalLanguageDate(const QString &text) const;

private:
    std::optional<QDateTime> isoFullDate(const QString &text) const;
    std::optional<QDateTime> patternDate(const QString &text) const;
    std::optional<QDateTime> weekdayDate(const QString &phrase) const;
    // The count captured by `pattern` anywhere in the phrase, when it reads
    // as a 64-bit integer.
    static std::optional<qint64> countIn(const QString &phrase, const QString &pattern);
    std::optional<QDateTime> plusDays(qint64 days) const;
    // Today's weekday numbered 1 (Sunday) to 7 (Saturday).
    int todaysWeekday() const;

    QDateTime m_now; // in m_timeZone
    QTimeZone m_timeZone;
    QLocale m_locale;
};

// DueDateParser::current()'s readings.
std::optional<QDateTime> parseDueDate(const std::optional<QString> &text);
std::optional<QDateTime> parseNaturalLanguageDate(const QString &text);

} // namespace quorvel
