#include "DateStyles.h"

#include <QLocale>
#include <QRegularExpression>

namespace quorvel {

QString completeDateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QDateTime local = dateTime.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

namespace {

// The locale's long date pattern without its weekday (and the separator that
// follows or precedes it), so the order and the month names stay the
// locale's own.
QString longPatternWithoutWeekday(const QLocale &locale)
{
    static const QRegularExpression weekday(QStringLiteral("dddd[,\\s]*|[,\\s]*dddd"));
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    pattern.remove(weekday);
    return pattern.trimmed();
}

} // namespace

QString longDateText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QLocale locale;
    return locale.toString(dateTime.toLocalTime().date(), longPatternWithoutWeekday(locale));
}

QString abbreviatedDateText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QLocale locale;
    // "MMMM" (the month's full name) becomes "MMM" (its short name).
    QString pattern = longPatternWithoutWeekday(locale);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(dateTime.toLocalTime().date(), pattern);
}

} // namespace quorvel
