#include "ChatRoom.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable chatTypes(std::array<RawValueEntry<ChatType>, 3>{{
    {ChatType::direct, "direct"},
    {ChatType::group, "group"},
    {ChatType::transcription, "transcription"},
}});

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

} // namespace quorvel
