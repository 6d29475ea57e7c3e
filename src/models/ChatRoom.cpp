/*
 * Converts chat rooms to and from store maps, with a strict reading and a tolerant one. The
 * tolerant reading does not parse fields itself: it drops the keys that fail a trial read, fills
 * the gaps with the encoding of a default room and hands the repaired map to the strict one. The
 * trial reads come from a table that has to name the same keys and types as decode(), so a field
 * added to the room must be added there as well.
 */
#include "ChatRoom.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "platform/system/AppError.h"
#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable chatTypes(std::array<RawValueEntry<ChatType>, 3>{{
    {ChatType::direct, "direct"},
    {ChatType::group, "group"},
    {ChatType::transcription, "transcription"},
}});

using FieldRead = void (*)(const DocumentReader &reader, const QString &key);

// How decode() reads each key, as an optional field: a present value of
// another type fails.
const std::array<std::pair<const char *, FieldRead>, 14> fieldReads{{
    {"id", [](const DocumentReader &reader, const QString &key) { reader.optionalString(key); }},
    {"type",
     [](const DocumentReader &reader, const QString &key) { reader.optionalEnumeration(key, &chatTypeFromRawValue); }},
    {"createdAt", [](const DocumentReader &reader, const QString &key) { reader.optionalTimestamp(key); }},
    {"lastActivity", [](const DocumentReader &reader, const QString &key) { reader.optionalTimestamp(key); }},
    {"participantIds", [](const DocumentReader &reader, const QString &key) { reader.optionalStringList(key); }},
    {"isGroupChat", [](const DocumentReader &reader, const QString &key) { reader.optionalBoolean(key); }},
    {"messageCount", [](const DocumentReader &reader, const QString &key) { reader.optionalInteger(key); }},
    {"chatTitle", [](const DocumentReader &reader, const QString &key) { reader.optionalString(key); }},
    {"isRead", [](const DocumentReader &reader, const QString &key) { reader.optionalBoolean(key); }},
    {"whoRead", [](const DocumentReader &reader, const QString &key) { reader.optionalStringList(key); }},
    {"recordingId", [](const DocumentReader &reader, const QString &key) { reader.optionalString(key); }},
    {"recordingDuration", [](const DocumentReader &reader, const QString &key) { reader.optionalInteger(key); }},
    {"fileName", [](const DocumentReader &reader, const QString &key) { reader.optionalString(key); }},
    {"summary", [](const DocumentReader &reader, const QString &key) { reader.optionalString(key); }},
}};

} // namespace

QString rawValue(ChatType type)
{
    return chatTypes.rawValue(type);
}

std::optional<ChatType> chatTypeFromRawValue(const QString &text)
{
    return chatTypes.fromRawValue(text);
}

store::Map ChatRoom::encode() const
{
    // Optional fields without a value leave no key at all, which decodeReadable() relies on when
    // it encodes a default room.
    return DocumentWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("type"), rawValue(type))
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("lastActivity"), lastActivity)
        .set(QStringLiteral("participantIds"), participantIds)
        .set(QStringLiteral("isGroupChat"), isGroupChat)
        .set(QStringLiteral("messageCount"), messageCount)
        .setIfPresent(QStringLiteral("chatTitle"), chatTitle)
        .setIfPresent(QStringLiteral("isRead"), isRead)
        .setIfPresent(QStringLiteral("whoRead"), whoRead)
        .setIfPresent(QStringLiteral("recordingId"), recordingId)
        .setIfPresent(QStringLiteral("recordingDuration"), recordingDuration)
        .setIfPresent(QStringLiteral("fileName"), fileName)
        .setIfPresent(QStringLiteral("summary"), summary)
        .take();
}

ChatRoom ChatRoom::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("ChatRoom"));
    ChatRoom room;
    room.id = reader.string(QStringLiteral("id"));
    // The text goes through the same lookup as the trial read of "type", so both accept the same
    // names.
    room.type = reader.enumeration(QStringLiteral("type"), &chatTypeFromRawValue);
    room.createdAt = reader.timestamp(QStringLiteral("createdAt"));
    room.lastActivity = reader.timestamp(QStringLiteral("lastActivity"));
    room.participantIds = reader.stringList(QStringLiteral("participantIds"));
    room.isGroupChat = reader.boolean(QStringLiteral("isGroupChat"));
    room.messageCount = reader.integer(QStringLiteral("messageCount"));
    room.chatTitle = reader.optionalString(QStringLiteral("chatTitle"));
    room.isRead = reader.optionalBoolean(QStringLiteral("isRead"));
    room.whoRead = reader.optionalStringList(QStringLiteral("whoRead"));
    room.recordingId = reader.optionalString(QStringLiteral("recordingId"));
    room.recordingDuration = reader.optionalInteger(QStringLiteral("recordingDuration"));
    room.fileName = reader.optionalString(QStringLiteral("fileName"));
    room.summary = reader.optionalString(QStringLiteral("summary"));
    return room;
}

QStringList ChatRoom::unreadableKeys(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("ChatRoom"));
    QStringList unreadable;
    // Each field is tried separately, so one failure does not hide the next. The values read are
    // thrown away; only whether the read throws matters. The result follows the order of the
    // table.
    for (const auto &[name, read] : fieldReads) {
        const QString key = QString::fromLatin1(name);
        try {
            read(reader, key);
        } catch (const AppError &) {
            // Only AppError marks a key as unreadable; another exception would leave the function.
            unreadable.append(key);
        }
    }
    return unreadable;
}

ChatRoom ChatRoom::decodeReadable(const store::Map &data, const QString &documentId)
{
    // Works on a copy, so the caller's map keeps its unreadable values.
    store::Map readable = data;
    for (const QString &key : unreadableKeys(data))
        readable.erase(key);
    // The document id only fills a gap: a stored "id" that reads as text is kept, even if it
    // differs.
    ChatRoom defaults;
    defaults.id = documentId;
    // The default room has no optional values, so this loop runs over the required keys only. With
    // "messageCount" stored as the text "7", the key was erased above and comes back as 0; a
    // mistyped "summary" is erased and stays absent.
    for (auto &[key, value] : defaults.encode()) {
        const auto stored = readable.find(key);
        // A null passes the trial read as absent and so is still in the map, but decode() would
        // reject it for a required key. It is therefore replaced like a missing one.
        if (stored == readable.end() || stored->second.isNull())
            readable.insert_or_assign(key, std::move(value));
    }
    // Each required key now holds either a value that passed its trial read or a default, which is
    // what the strict reading needs.
    return decode(readable);
}

} // namespace quorvel
