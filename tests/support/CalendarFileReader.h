#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::test {

// One VEVENT of an iCalendar file as libical reads it back.
struct ReadEvent
{
    QString uid;
    QString summary;
    QString location;
    QString startTzid; // empty for UTC or floating times
    QString endTzid;
    QDateTime start; // the wall-clock reading as written, without a zone
    QDateTime end;
    bool startIsUtc = false;
    QString rrule; // e.g. "FREQ=WEEKLY"; empty when none
};

struct ReadCalendar
{
    bool isCalendar = false;
    QStringList componentKinds; // top-level components in file order, e.g. "VTIMEZONE", "VEVENT"
    QStringList timeZoneIds;
    QList<ReadEvent> events;
};

// Parses `path` with libical; isCalendar is false when it holds no VCALENDAR.
ReadCalendar readCalendarFile(const QString &path);

} // namespace quorvel::test
