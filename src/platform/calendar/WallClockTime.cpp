#include "WallClockTime.h"

#include <QSet>

namespace quorvel {

namespace {

// The UTC offsets (seconds) the zone uses on and around `day`.
QList<int> offsetsAround(QDate day, const QTimeZone &zone)
{
    const QDateTime from = QDateTime(day.addDays(-1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to = QDateTime(day.addDays(2), QTime(0, 0), QTimeZone::utc());
    QSet<int> offsets{zone.offsetFromUtc(from)};
    for (const QTimeZone::OffsetData &transition : zone.transitions(from, to))
        offsets.insert(transition.offsetFromUtc);
    return offsets.values();
}

} // namespace

std::optional<QDateTime> wallClockTime(QDate day, int hour, int minute, const QTimeZone &zone)
{
    const QTime time(hour, minute, 0);
    if (!day.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    // The wall-clock reading, counted as if it were UTC.
    const QDateTime reading(day, time, QTimeZone::utc());

    std::optional<QDateTime> earliest;
    for (int offset : offsetsAround(day, zone)) {
        const QDateTime instant = reading.addSecs(-offset);
        if (zone.offsetFromUtc(instant) == offset && (!earliest || instant < *earliest))
            earliest = instant;
    }
    if (earliest)
        return earliest->toTimeZone(zone);

    // Skipped: the clocks jumped over the reading; the jump itself is the next time shown.
    const QDateTime from = reading.addDays(-1);
    for (const QTimeZone::OffsetData &transition : zone.transitions(from, reading.addDays(1))) {
        const QDateTime jump = transition.atUtc;
        const int before = zone.offsetFromUtc(jump.addSecs(-1));
        if (jump.addSecs(before) <= reading && reading < jump.addSecs(transition.offsetFromUtc))
            return jump.toTimeZone(zone);
    }
    return std::nullopt;
}

} // namespace quorvel
