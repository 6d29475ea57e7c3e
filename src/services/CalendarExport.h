#pragma once

#include "models/JobTask.h"

#include <QTimeZone>

#include <qcorotask.h>

namespace quorvel {

// Writes a group's weekly class schedule into the application's calendar:
// one event per class, repeating every week without end, from the class's
// next weekday on (today when today is that weekday). Holds no state.
class CalendarExport
{
public:
    enum ErrorCode {
        accessNotGranted = 1,
        noDefaultCalendar = 2,
        invalidWeekday = 3,
    };

    // Returns the number of events saved. Throws AppError: domain
    // "CalendarExport" code 1 "Calendar access was not granted.", code 2
    // "No default calendar available.", code 3 for a weekday outside 1 (Sunday)
    // to 7 (Saturday); a failed save with the calendar's own error. Events
    // saved before an error stay in the calendar.
    static QCoro::Task<int> exportScheduleToCalendar(JobTask group);
    // The same in `zone` instead of the system's time zone.
    static QCoro::Task<int> exportScheduleToCalendar(JobTask group, QTimeZone zone);
};

} // namespace quorvel
