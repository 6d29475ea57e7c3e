#pragma once

#include "AnalysisType.h"
#include "platform/store/Value.h"

#include <QString>

#include <optional>

namespace quorvel {

// One chat message. Every participant keeps a copy at
// messages/<participant uid>/<chatId>/<id>; the document id equals `id`.
// Equal when all 22 fields are equal.
struct Message
{
    // The stored copies of an AI assistant's message name, under this key,
    // the user whose request it answers: the one who may write it.
    static constexpr auto requesterKey = "requestedBy";

    QString id;
    QString chatId;
    bool isAI = false;
    QString fromId;
    QString messageText; // private: never logged
    store::Timestamp timestamp;
    std::optional<bool> isImage;
    std::optional<bool> isVideo;
    std::optional<bool> isAudio;
    std::optional<bool> isEdited;
    std::optional<store::Timestamp> editedAt;
    bool isStared = false; // the stored key is spelled "isStared"
    std::optional<QString> title;
    std::optional<bool> isRead;
    std::optional<AnalysisType> analysisType;
    std::optional<QString> messageType; // never stored; always none after decode
    std::optional<QString> recordingFileName;
    std::optional<double> recordingDuration; // seconds
    // Of an AI assistant's message: who asked for it (stored under requesterKey).
    std::optional<QString> requestedBy;
    // Kept in memory only: never stored.
    std::optional<QString> modelId;
    std::optional<QString> modelName;
    std::optional<QString> modelProvider;

    // Writes at most 18 keys: never "messageType" nor the three model keys;
    // optionals only when present; "analysisType" as its raw value.
    store::Map encode() const;
    // Requires "id", "chatId", "isAI", "fromId", "messageText", "timestamp";
    // "isStared" defaults to false; a read message always has an analysis
    // type (derived from a legacy "messageType" when "analysisType" is absent).
    static Message decode(const store::Map &data);
    // decode(), but a document that fails is logged by its id and the names
    // of its keys (never its values, which hold private text) and skipped.
    static std::optional<Message> decodeOrLog(const store::Map &data, const QString &documentId);
    // decodeOrLog(), but an "analysisType" that names no type this version
    // knows (a newer version wrote it) leaves the type absent instead of
    // dropping the message: it is shown as a plain message.
    static std::optional<Message> decodeKeepingUnknownType(const store::Map &data, const QString &documentId);

    // The AI assistant's transcript of the chat `chatId` (a recording's, or
    // an imported document's text): a new id, this device's time, unread,
    // empty model texts.
    static Message transcript(const QString &chatId, const QString &text);

    // The text of the AI assistant's reply that stands for a failed request:
    // "Error (<model id>): <why>".
    static QString failedReplyText(const QString &modelId, const QString &reason);
    // Whether this is such a reply: it answers nothing, so it is no
    // analysis to export or to count as made.
    bool isFailedReply() const;

    bool operator==(const Message &) const = default;
};

size_t qHash(const Message &message, size_t seed = 0);

} // namespace quorvel
