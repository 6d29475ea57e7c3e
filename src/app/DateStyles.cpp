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

QString longDateText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QLocale locale;
    // The locale's long pattern without its weekday (and the separator that
    // follows or precedes it), so the order and the month names stay the
    // locale's own.
    static const QRegularExpression weekday(QStringLiteral("dddd[,\\s]*|[,\\s]*dddd"));
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    pattern.remove(weekday);
    return locale.toString(dateTime.toLocalTime().date(), pattern.trimmed());
}

} // namespace quorvel
