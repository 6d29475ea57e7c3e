#pragma once

#include "platform/store/Value.h"

#include <QStringList>

#include <optional>

namespace quorvel {

// The kind of a chat room, stored as its raw value.
enum class ChatType { direct, group, transcription };

QString rawValue(ChatType type); // "direct", "group", "transcription"
std::optional<ChatType> chatTypeFromRawValue(const QString &text);

// The document chatrooms/<chatId>: the room every recording and imported
// document is bound to. Identified by `id`, which the stored "id" key repeats.
// No equality.
struct ChatRoom
{
    QString id;
    ChatType type = ChatType::direct;
    store::Timestamp createdAt;
    store::Timestamp lastActivity;
    QStringList participantIds;
    bool isGroupChat = false;
    qint64 messageCount = 0;
    std::optional<QString> chatTitle;
    std::optional<bool> isRead;
    std::optional<QStringList> whoRead;
    std::optional<QString> recordingId;
    std::optional<qint64> recordingDuration; // whole seconds
    std::optional<QString> fileName;
    std::optional<QString> summary;

    // The first seven keys always, the last seven only when they hold a value.
    store::Map encode() const;
    // Requires the first seven keys; a null counts as absent; an unknown
    // "type" text fails.
    static ChatRoom decode(const store::Map &data);
    // What can be read of a room whose stored fields may be missing or of
    // another type (a participant's writes on another computer, an older
    // version): every unreadable or missing field takes its default, the id
    // the document's. Never throws: a room is shown with what it holds.
    static ChatRoom decodeReadable(const store::Map &data, const QString &documentId);
    // The keys decode() reads whose stored value it cannot read (a null
    // reads as absent): what a write must never leave in a room.
    static QStringList unreadableKeys(const store::Map &data);
};

} // namespace quorvel
