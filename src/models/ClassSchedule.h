#pragma once

#include "platform/store/Value.h"

#include <QDateTime>
#include <QString>

namespace quorvel {

class DocumentReader;

// One weekly class of a group's timetable. Only the hour and minute of the
// two times count. No equality: nothing compares schedules.
struct ClassSchedule
{
    qint64 dayOfWeek = 0; // the calendar's weekday numbering
    QDateTime startTime;
    QDateTime endTime;
    QString location;

    // A map of "dayOfWeek" (integer), "startTime" and "endTime" (timestamps)
    // and "location", all required.
    store::Map encode() const;
    // Reads one entry of a group's "schedule" array.
    static ClassSchedule decode(const DocumentReader &entry);
};

} // namespace quorvel
