#pragma once

#include "ActionItemPriority.h"

#include "platform/store/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// A task taken from a recording's analysis. Each user who holds the item
// keeps a copy at users/<uid>/actionItems/<id>; the document id equals `id`.
// Equal when all 19 fields are equal.
struct ActionItem
{
    QString id;
    QString recordingId;
    QString chatId;
    std::optional<QString> taskId;
    std::optional<QString> termId;
    QString text;
    std::optional<QString> assignee;
    std::optional<QString> assigneeId;
    std::optional<QDateTime> dueDate;
    std::optional<ActionItemPriority> priority;
    bool isCompleted = false;
    std::optional<QDateTime> completedAt;
    std::optional<QString> completedBy;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString createdBy; // may be empty
    std::optional<QString> sourceMessageId;
    QStringList sharedWith;
    std::optional<QString> recordingTitle;

    // The nine non-optional keys always, the optionals only when present;
    // dates as store timestamps, the priority as its raw value.
    store::Map encode() const;
    // Requires "id", "recordingId", "chatId", "text", "createdBy",
    // "createdAt" and "updatedAt"; "isCompleted" reads as false and
    // "sharedWith" as empty when absent or null; a priority text that names
    // no case fails.
    static ActionItem decode(const store::Map &data);

    // The same coding as JSON, dates as numbers of seconds since 2001-01-01
    // UTC. Reading also takes a date written as the store's timestamp object
    // {"seconds", "nanoseconds"}, so either form reads back.
    QJsonObject encodeJson() const;
    static ActionItem decodeJson(const QJsonObject &object);
    // A JSON array of items; reading fails whole (AppError) when the text is
    // not an array or any element does not decode.
    static QByteArray encodeJsonArray(const QList<ActionItem> &items);
    static QList<ActionItem> decodeJsonArray(const QByteArray &json);

    bool operator==(const ActionItem &) const = default;
};

size_t qHash(const ActionItem &item, size_t seed = 0);

} // namespace quorvel
