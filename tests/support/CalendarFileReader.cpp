/*
 * Parses an iCalendar file with libical and copies what it finds into plain Qt values, so the
 * result outlives libical's component tree. One walk over the root's children records each kind in
 * file order and passes events on to a per-event reader. The small helpers turn absent properties,
 * parameters and strings into empty values, so an incomplete event is still returned.
 */
#include "CalendarFileReader.h"

#include <QFile>

extern "C" {
#include <libical/ical.h>
}

namespace quorvel::test {

namespace {

// Drops the zone: 09:00 reads as 09:00 whatever TZID the property carries. The caller keeps the
// zone id and the UTC flag separately.
QDateTime wallClock(icaltimetype time)
{
    return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
}

QString tzid(icalproperty *property)
{
    // Accepts a null property, so readEvent can pass on a missing DTSTART or DTEND unchecked.
    icalparameter *parameter = property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
    return parameter ? QString::fromUtf8(icalparameter_get_tzid(parameter)) : QString();
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

ReadEvent readEvent(icalcomponent *event)
{
    ReadEvent read;
    read.uid = text(icalcomponent_get_uid(event));
    read.summary = text(icalcomponent_get_summary(event));
    read.location = text(icalcomponent_get_location(event));
    icalproperty *start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    icalproperty *end = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
    // Without a DTSTART, the start stays an invalid QDateTime and startIsUtc stays false.
    if (start) {
        read.start = wallClock(icalproperty_get_dtstart(start));
        read.startIsUtc = icaltime_is_utc(icalproperty_get_dtstart(start));
    }
    if (end)
        read.end = wallClock(icalproperty_get_dtend(end));
    read.startTzid = tzid(start);
    read.endTzid = tzid(end);
    if (icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        // The cast only satisfies a parameter that is not const; text() copies the returned
        // string.
        read.rrule = text(icalrecurrencetype_as_string(const_cast<icalrecurrencetype *>(&recurrence)));
    }
    return read;
}

} // namespace

ReadCalendar readCalendarFile(const QString &path)
{
    ReadCalendar read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return read;
    icalcomponent *root = icalparser_parse_string(file.readAll().constData());
    if (!root)
        return read;
    read.isCalendar = icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT;
    for (icalcomponent *child = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        read.componentKinds.append(QString::fromLatin1(icalcomponent_kind_to_string(icalcomponent_isa(child))));
        if (icalcomponent_isa(child) == ICAL_VTIMEZONE_COMPONENT) {
            icalproperty *id = icalcomponent_get_first_property(child, ICAL_TZID_PROPERTY);
            // A time zone without an id adds an empty string, which keeps one entry per VTIMEZONE.
            read.timeZoneIds.append(id ? text(icalproperty_get_tzid(id)) : QString());
        } else if (icalcomponent_isa(child) == ICAL_VEVENT_COMPONENT) {
            read.events.append(readEvent(child));
        }
    }
    // Freed only now, because the walk and readEvent use pointers into this tree.
    icalcomponent_free(root);
    return read;
}

} // namespace quorvel::test
