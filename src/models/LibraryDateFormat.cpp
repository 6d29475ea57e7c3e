#include "LibraryDateFormat.h"

#include "platform/system/Localization.h"

#include <QLocale>
#include <QRegularExpression>

namespace quorvel {

namespace {

enum class MonthName { full, abbreviated };

// The locale's long date pattern without the weekday, the month name
// shortened when asked: "dddd, MMMM d, yyyy" becomes "MMM d, yyyy", "dddd, d.
// MMMM yyyy" becomes "d. MMM yyyy". Qt has no abbreviated style of its own.
QString datePattern(const QLocale &locale, MonthName month)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    pattern.remove(weekday);
    if (month == MonthName::abbreviated)
        pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

// The locale's short time pattern without seconds (some locales, "C" among
// them, give "HH:mm:ss" as their short form).
QString shortTimePattern(const QLocale &locale)
{
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    pattern.remove(seconds);
    return pattern;
}

QString dateAndTime(const QDateTime &date, MonthName month)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return localized(QStringLiteral("%1 at %2"))
        .arg(locale.toString(local.date(), datePattern(locale, month)),
             locale.toString(local.time(), shortTimePattern(locale)));
}

} // namespace

QString formatLibraryDate(const QDateTime &date)
{
    return dateAndTime(date, MonthName::abbreviated);
}

QString formatLongDateTime(const QDateTime &date)
{
    return dateAndTime(date, MonthName::full);
}

} // namespace quorvel
