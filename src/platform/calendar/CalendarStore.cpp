#include "CalendarStore.h"

#include "platform/system/AppError.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/MainThread.h"
#include "platform/system/WholeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <functional>

extern "C" {
#include <libical/ical.h>
}

#include <memory>
#include <vector>

namespace quorvel {

namespace {

struct ComponentDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

[[noreturn]] void fail(const QString &description)
{
    throw AppError(errorDomain::calendarStore, -1, description);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

Component newCalendar()
{
    const AppInfo &appInfo = Environment::current().appInfo();
    icalcomponent *calendar = icalcomponent_new_vcalendar();
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(
        calendar, icalproperty_new_prodid(utf8("-//Velmont//" + appInfo.productName() + "//EN").constData()));
    icalcomponent_add_property(calendar, icalproperty_new_calscale("GREGORIAN"));
    icalproperty *name = icalproperty_new_x(utf8(appInfo.productName()).constData());
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(calendar, name);
    return Component(calendar);
}

// The calendar the file holds, a new one where there is no file (or an empty
// one), and none where the file holds something else or cannot be read.
Component readCalendar(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return newCalendar();
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    Component root(icalparser_parse_string(file.readAll().constData()));
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        return nullptr;
    return root;
}

// Puts `child` before the calendar's other components: readers expect a
// time zone to be defined before the events that use it.
void prependComponent(icalcomponent *calendar, icalcomponent *child)
{
    std::vector<icalcomponent *> others;
    while (icalcomponent *existing = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT)) {
        icalcomponent_remove_component(calendar, existing);
        others.push_back(existing);
    }
    icalcomponent_add_component(calendar, child);
    for (icalcomponent *existing : others)
        icalcomponent_add_component(calendar, existing);
}

// UTC under any of its names ("UTC", "Etc/UTC", "Etc/GMT", "Zulu", ...): a
// zone that has never changed its offset and keeps none. libical knows most of
// these names as zones of their own, whose definitions would say nothing that
// the UTC form of a time does not.
bool isUtc(const QTimeZone &zone)
{
    // Before any zone's first transition (the earliest, in 1847, left local
    // mean time behind).
    const QDateTime longAgo(QDate(1000, 1, 1), QTime(0, 0), QTimeZone::utc());
    return zone == QTimeZone::utc()
        || (!zone.nextTransition(longAgo).atUtc.isValid() && !zone.hasDaylightTime()
            && zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) == 0);
}

// The libical zone for `zone`, with its VTIMEZONE added to the calendar when
// missing; none for UTC and for zones libical does not know, whose times are
// then written in UTC.
icaltimezone *timeZoneIn(icalcomponent *calendar, const QTimeZone &zone)
{
    if (isUtc(zone))
        return nullptr;
    icaltimezone *builtin = icaltimezone_get_builtin_timezone(zone.id().constData());
    if (!builtin || builtin == icaltimezone_get_utc_timezone())
        return nullptr;
    const char *tzid = icaltimezone_get_tzid(builtin);
    if (icaltimezone *defined = icalcomponent_get_timezone(calendar, tzid))
        return defined;
    icalcomponent *definition = icalcomponent_new_clone(icaltimezone_get_component(builtin));
    // Rules from 1970 on serve every event the application writes.
    icaltimezone_truncate_vtimezone(definition, icaltime_from_string("19700101T000000Z"), icaltime_null_time(), 0);
    prependComponent(calendar, definition);
    return icalcomponent_get_timezone(calendar, tzid);
}

icaltimetype icalTime(const QDateTime &moment, icaltimezone *zone, const QTimeZone &timeZone)
{
    const QDateTime wallClock = zone ? moment.toTimeZone(timeZone) : moment.toUTC();
    icaltimetype time = icaltime_null_time();
    time.year = wallClock.date().year();
    time.month = wallClock.date().month();
    time.day = wallClock.date().day();
    time.hour = wallClock.time().hour();
    time.minute = wallClock.time().minute();
    time.second = wallClock.time().second();
    return icaltime_set_timezone(&time, zone ? zone : icaltimezone_get_utc_timezone());
}

void addTime(icalcomponent *event, icalproperty *property, icaltimezone *zone)
{
    if (zone)
        icalproperty_add_parameter(property, icalparameter_new_tzid(icaltimezone_get_tzid(zone)));
    icalcomponent_add_property(event, property);
}

icalcomponent *newEvent(const CalendarEvent &event, icaltimezone *zone)
{
    icalcomponent *component = icalcomponent_new_vevent();
    const QByteArray uid =
        utf8(event.uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : event.uid);
    icalcomponent_add_property(component, icalproperty_new_uid(uid.constData()));
    const auto now = Environment::current().clock().nowDateTime();
    icalcomponent_add_property(component, icalproperty_new_dtstamp(icalTime(now, nullptr, {})));
    icalcomponent_add_property(component, icalproperty_new_summary(utf8(event.title).constData()));
    if (!event.location.isEmpty())
        icalcomponent_add_property(component, icalproperty_new_location(utf8(event.location).constData()));
    addTime(component, icalproperty_new_dtstart(icalTime(event.start, zone, event.timeZone)), zone);
    addTime(component, icalproperty_new_dtend(icalTime(event.end, zone, event.timeZone)), zone);
    if (event.repeatsWeekly) {
        icalrecurrencetype weekly;
        icalrecurrencetype_clear(&weekly);
        weekly.freq = ICAL_WEEKLY_RECURRENCE;
        weekly.interval = 1;
        icalcomponent_add_property(component, icalproperty_new_rrule(weekly));
    }
    return component;
}

// Removes the events `unwanted` picks by UID; whether any went.
bool removeEvents(icalcomponent *calendar, const std::function<bool(const QString &)> &unwanted)
{
    std::vector<icalcomponent *> removed;
    for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const char *uid = icalcomponent_get_uid(event);
        if (uid && unwanted(QString::fromUtf8(uid)))
            removed.push_back(event);
    }
    for (icalcomponent *event : removed) {
        icalcomponent_remove_component(calendar, event);
        icalcomponent_free(event);
    }
    return !removed.empty();
}

void writeCalendar(icalcomponent *calendar, const QString &path)
{
    char *text = icalcomponent_as_ical_string_r(calendar);
    const QByteArray contents(text);
    icalmemory_free_buffer(text);
    // Calendar applications subscribe to the file: it is theirs to read.
    try {
        WholeFileWriter::writeFile(path, contents, WholeFileWriter::Access::likeTarget);
    } catch (const AppError &error) {
        fail(QStringLiteral("The calendar file could not be written: ") + error.description());
    }
}

} // namespace

CalendarStore::CalendarStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString CalendarStore::defaultFilePath()
{
    return Environment::current().paths().dataFolder() + QStringLiteral("/Calendar.ics");
}

bool CalendarStore::requestFullAccess()
{
    assertMainThread();
    const QFileInfo file(m_filePath);
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo folderInfo(folder);
    return folderInfo.isDir() && folderInfo.isWritable() && (!file.exists() || file.isWritable());
}

bool CalendarStore::hasDefaultCalendar() const
{
    return readCalendar(m_filePath) != nullptr;
}

void CalendarStore::save(const CalendarEvent &event)
{
    assertMainThread();
    if (!event.start.isValid() || !event.end.isValid())
        fail(QStringLiteral("The event has no valid start or end."));
    if (event.end < event.start)
        fail(QStringLiteral("The start date must be before the end date."));
    Component calendar = readCalendar(m_filePath);
    if (!calendar)
        fail(QStringLiteral("The calendar file could not be read: ") + QFileInfo(m_filePath).fileName());
    if (!event.uid.isEmpty())
        removeEvents(calendar.get(), [&event](const QString &uid) { return uid == event.uid; });
    icaltimezone *zone = timeZoneIn(calendar.get(), event.timeZone);
    icalcomponent_add_component(calendar.get(), newEvent(event, zone));
    writeCalendar(calendar.get(), m_filePath);
}

void CalendarStore::removeOthers(const QString &uidPrefix, const QStringList &kept)
{
    assertMainThread();
    Component calendar = readCalendar(m_filePath);
    if (!calendar)
        fail(QStringLiteral("The calendar file could not be read: ") + QFileInfo(m_filePath).fileName());
    const bool removed = removeEvents(
        calendar.get(), [&](const QString &uid) { return uid.startsWith(uidPrefix) && !kept.contains(uid); });
    if (removed)
        writeCalendar(calendar.get(), m_filePath);
}

} // namespace quorvel
