#include "CalendarExport.h"

#include "platform/calendar/CalendarStore.h"
#include "platform/calendar/WallClockTime.h"
#include "platform/system/AppError.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"

#include <QCryptographicHash>
#include <QStringList>

namespace quorvel {

namespace {

constexpr int daysInWeek = 7;

[[noreturn]] void fail(int code, const QString &english)
{
    throw AppError(errorDomain::calendarExport, code, localized(english));
}

// 1 is Sunday, 7 is Saturday.
int weekdayNumber(QDate day)
{
    return day.dayOfWeek() % daysInWeek + 1;
}

// The first day from `today` on whose weekday number is `dayOfWeek`. The
// search covers one week, so a number that names no weekday ends it.
QDate firstDay(QDate today, qint64 dayOfWeek)
{
    for (int offset = 0; offset < daysInWeek; ++offset) {
        const QDate day = today.addDays(offset);
        if (weekdayNumber(day) == dayOfWeek)
            return day;
    }
    fail(CalendarExport::invalidWeekday, QStringLiteral("The schedule has a day of the week outside 1 to 7."));
}

// The hour and minute a time shows in `zone`; `fallback` when there is no time.
QTime clockTime(const QDateTime &time, const QTimeZone &zone, QTime fallback)
{
    if (!time.isValid())
        return fallback;
    const QTime shown = time.toTimeZone(zone).time();
    return QTime(shown.hour(), shown.minute());
}

// What the UIDs of a group's events start with: its id, or, for a group
// not stored yet, its title, hashed so that the UID stays plain text.
QString eventUidPrefix(const JobTask &group, const QString &title)
{
    const QByteArray key = group.id ? group.id->toUtf8() : title.toUtf8();
    return QStringLiteral("class-%1-")
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24)));
}

QString eventTitle(const JobTask &group)
{
    if (group.code.isEmpty())
        return group.name;
    return group.name + QStringLiteral(" (") + group.code + QStringLiteral(")");
}

} // namespace

QCoro::Task<int> CalendarExport::exportScheduleToCalendar(JobTask group)
{
    auto exporting = exportScheduleToCalendar(std::move(group), QTimeZone::systemTimeZone());
    co_return co_await std::move(exporting);
}

QCoro::Task<int> CalendarExport::exportScheduleToCalendar(JobTask group, QTimeZone zone)
{
    CalendarStore store(CalendarStore::defaultFilePath());
    if (!store.requestFullAccess())
        fail(accessNotGranted, QStringLiteral("Calendar access was not granted."));
    if (!store.hasDefaultCalendar())
        fail(noDefaultCalendar, QStringLiteral("No default calendar available."));

    const QDate today = Environment::current().clock().nowDateTime().toTimeZone(zone).date();
    // Each class keeps its identity from one export to the next: exporting
    // again replaces the events, and a class taken off the schedule goes.
    const QString title = eventTitle(group);
    const QString uidPrefix = eventUidPrefix(group, title);
    QStringList uids;
    int count = 0;
    for (const ClassSchedule &entry : group.schedule) {
        const QString uid = uidPrefix + QString::number(uids.size()) + QStringLiteral("@quorvel.velmont.com");
        uids.append(uid);
        const QTime start = clockTime(entry.startTime, zone, QTime(9, 0));
        const QTime end = clockTime(entry.endTime, zone, QTime(10, 0));
        const QDate day = firstDay(today, entry.dayOfWeek);
        const auto startMoment = wallClockTime(day, start.hour(), start.minute(), zone);
        const auto endMoment = wallClockTime(day, end.hour(), end.minute(), zone);
        if (!startMoment || !endMoment)
            continue;
        store.save({title, entry.location, *startMoment, *endMoment, zone, true, uid});
        ++count;
    }
    store.removeOthers(uidPrefix, uids);
    co_return count;
}

} // namespace quorvel
