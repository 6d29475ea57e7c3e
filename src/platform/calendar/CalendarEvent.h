#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace quorvel {

// An event to add to the calendar. Start and end are written as wall-clock
// times of `timeZone`, so that a weekly event stays at its hour across
// summer-time changes.
struct CalendarEvent
{
    QString title;
    QString location; // none written when empty
    QDateTime start;
    QDateTime end;
    QTimeZone timeZone;
    bool repeatsWeekly = false; // every week, without end
    // The event's identity (its UID): an event of this UID in the calendar
    // is replaced by this one. A new identity of its own when empty.
    QString uid{};
};

} // namespace quorvel
