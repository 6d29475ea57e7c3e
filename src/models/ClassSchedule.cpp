/*
 * Codes one timetable entry as a store map and back. Reading takes a DocumentReader already placed
 * on the entry instead of a map, and it uses the required reads throughout, so an entry lacking
 * one key fails as a whole.
 */
#include "ClassSchedule.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"

namespace quorvel {

store::Map ClassSchedule::encode() const
{
    return DocumentWriter()
        .set(QStringLiteral("dayOfWeek"), dayOfWeek)
        .set(QStringLiteral("startTime"), startTime)
        .set(QStringLiteral("endTime"), endTime)
        .set(QStringLiteral("location"), location)
        .take();
}

ClassSchedule ClassSchedule::decode(const DocumentReader &entry)
{
    ClassSchedule schedule;
    schedule.dayOfWeek = entry.integer(QStringLiteral("dayOfWeek"));
    schedule.startTime = entry.date(QStringLiteral("startTime"));
    schedule.endTime = entry.date(QStringLiteral("endTime"));
    schedule.location = entry.string(QStringLiteral("location"));
    return schedule;
}

} // namespace quorvel
