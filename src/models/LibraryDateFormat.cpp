#include "LibraryDateFormat.h"

#include "platform/system/Localization.h"

#include <QLocale>
#include <QRegularExpression>

namespace quorvel {

namespace {

// The locale's long date pattern without the weekday and with the month
// name shortened: "dddd, MMMM d, yyyy" becomes "MMM d, yyyy", "dddd, d.
// MMMM yyyy" becomes "d. MMM yyyy". Qt has no abbreviated style of its own.
QString abbreviatedDatePattern(const QLocale &locale)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    pattern.remove(weekday);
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

} // namespace

QString formatLibraryDate(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return localized(QStringLiteral("%1 at %2"))
        .arg(locale.toString(local.date(), abbreviatedDatePattern(locale)),
             locale.toString(local.time(), shortTimePattern(locale)));
}

} // namespace quorvel
