/*
 * Converts a group to its stored map and back, handing the schedule's entries to ClassSchedule's
 * own coding. The document id travels outside the map, so a caller has to supply it again when
 * decoding.
 */
#include "JobTask.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"

namespace quorvel {

store::Map JobTask::encode() const
{
    // An empty schedule still becomes an empty array under its key, because decode() requires
    // "schedule" to be there.
    store::Array scheduleMaps;
    for (const ClassSchedule &entry : schedule)
        scheduleMaps.emplace_back(entry.encode());
    return DocumentWriter()
        .setIfPresent(QStringLiteral("userId"), userId)
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("code"), code)
        .set(QStringLiteral("instructor"), instructor)
        .set(QStringLiteral("schedule"), store::Value(std::move(scheduleMaps)))
        .set(QStringLiteral("color"), color)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("updatedAt"), updatedAt)
        .take();
}

JobTask JobTask::decode(const store::Map &data, const QString &documentId)
{
    const DocumentReader reader(data, QStringLiteral("JobTask"));
    JobTask task;
    task.id = documentId;
    // The one field read from the map that may be absent, matching the conditional write in
    // encode().
    task.userId = reader.optionalString(QStringLiteral("userId"));
    task.name = reader.string(QStringLiteral("name"));
    task.code = reader.string(QStringLiteral("code"));
    task.instructor = reader.string(QStringLiteral("instructor"));
    task.schedule = reader.mapList(QStringLiteral("schedule"), &ClassSchedule::decode);
    task.color = reader.string(QStringLiteral("color"));
    task.createdAt = reader.date(QStringLiteral("createdAt"));
    task.updatedAt = reader.date(QStringLiteral("updatedAt"));
    return task;
}

} // namespace quorvel
