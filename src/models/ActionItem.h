#pragma once

#include "platform/store/Value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// How urgent an action item is, stored as its raw value.
enum class ActionItemPriority { high, medium, low };

QString rawValue(ActionItemPriority priority); // "high", "medium", "low"
std::optional<ActionItemPriority> actionItemPriorityFromRawValue(const QString &text);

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

    bool operator==(const ActionItem &) const = default;
};

} // namespace quorvel
