/*
 * Builds the query for a user's recorded rooms and turns one such room into a RemoteRecording.
 * Fields are looked up by key and checked for type before conversion, so an incomplete room still
 * gives a usable record. Nothing is kept between calls; the caller passes in the current time.
 */
#include "ChatRoomRecordings.h"

#include "models/FiledGroup.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentSnapshot.h"

namespace quorvel {

namespace {

// Absent and wrongly typed fields both give none, which leaves the choice of a default to the
// caller.
std::optional<QString> textField(const store::DocumentSnapshot &room, const QString &key)
{
    const store::Value *value = room.get(key);
    if (!value || value->type() != store::Value::Type::String)
        return std::nullopt;
    return value->toString();
}

} // namespace

store::Query ChatRoomRecordings::query(const QString &uid, std::optional<int> limit)
{
    store::Query rooms = store::Query(QString::fromLatin1(StorePaths::chatRooms))
                             .whereArrayContains(QStringLiteral("participantIds"), uid)
                             .whereGreaterThan(QStringLiteral("recordingId"), QString())
                             .orderBy(QStringLiteral("createdAt"), store::Query::Direction::Descending);
    // The limit applies after the descending order, so a limit of 20 gives the 20 newest rooms.
    return limit ? rooms.limit(*limit) : rooms;
}

RemoteRecording ChatRoomRecordings::recordingFrom(const store::DocumentSnapshot &room, Duration duration,
                                                  const store::Timestamp &now)
{
    RemoteRecording recording;
    recording.id = textField(room, QStringLiteral("recordingId")).value_or(QString());
    recording.chatId = room.id();
    recording.chatTitle = textField(room, QStringLiteral("chatTitle")).value_or(QString());
    recording.fileName = textField(room, QStringLiteral("fileName")).value_or(QString::fromLatin1(untitledFileName));
    const store::Value *seconds = room.get(QStringLiteral("recordingDuration"));
    // With Duration::Zero the stored number is not looked at and the record keeps its initial
    // duration.
    if (duration == Duration::Read && seconds && seconds->isNumber())
        recording.duration = seconds->toDouble();
    const store::Value *createdAt = room.get(QStringLiteral("createdAt"));
    recording.timestamp =
        createdAt && createdAt->type() == store::Value::Type::Timestamp ? createdAt->toTimestamp() : now;
    // These three stay optional without a default, so a field that is absent can be told from one
    // holding empty text.
    recording.summary = textField(room, QStringLiteral("summary"));
    // The key depends on the room's own fields, so it is worked out for each room.
    recording.taskId = textField(room, filedGroupKey(room.data()));
    recording.termId = textField(room, QStringLiteral("termId"));
    return recording;
}

} // namespace quorvel
