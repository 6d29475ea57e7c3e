#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace quorvel {

// The moment a wall clock in `zone` shows hour:minute:00 on `day`. A time the
// clocks skip (the hour lost when summer time begins) becomes the first time
// after the gap, e.g. 02:30 -> 03:00; a time they show twice (the hour
// repeated when it ends) is its first occurrence. None when the day, the time
// or the zone is not valid.
std::optional<QDateTime> wallClockTime(QDate day, int hour, int minute, const QTimeZone &zone);

} // namespace quorvel
