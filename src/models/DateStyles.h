#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

// Dates as the user's locale writes them in the recording window, the
// Tasks tab and the exports.
// "Complete" names the weekday and the full date, then the short time
// ("Wednesday, December 16, 2026, 4:25 PM"); "long" is the full date
// without weekday or time ("December 16, 2026"); "abbreviated" is the same
// with the month's short name ("Dec 16, 2026").
QString completeDateTimeText(const QDateTime &dateTime);
QString longDateText(const QDateTime &dateTime);
QString abbreviatedDateText(const QDateTime &dateTime);

} // namespace quorvel
