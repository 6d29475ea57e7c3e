#include "ActionItem.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable priorities(std::array<RawValueEntry<ActionItemPriority>, 3>{{
    {ActionItemPriority::high, "high"},
    {ActionItemPriority::medium, "medium"},
    {ActionItemPriority::low, "low"},
}});

std::optional<QString> rawValueOf(const std::optional<ActionItemPriority> &priority)
{
    return priority ? std::optional<QString>(rawValue(*priority)) : std::nullopt;
}

std::optional<QDateTime> optionalDate(const DocumentReader &reader, const QString &key)
{
    const std::optional<store::Timestamp> timestamp = reader.optionalTimestamp(key);
    return timestamp ? std::optional<QDateTime>(timestamp->toDateTime()) : std::nullopt;
}

} // namespace

QString rawValue(ActionItemPriority priority)
{
    return priorities.rawValue(priority);
}

std::optional<ActionItemPriority> actionItemPriorityFromRawValue(const QString &text)
{
    return priorities.fromRawValue(text);
}

store::Map ActionItem::encode() const
{
    return DocumentWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("recordingId"), recordingId)
        .set(QStringLiteral("chatId"), chatId)
        .setIfPresent(QStringLiteral("taskId"), taskId)
        .setIfPresent(QStringLiteral("termId"), termId)
        .set(QStringLiteral("text"), text)
        .setIfPresent(QStringLiteral("assignee"), assignee)
        .setIfPresent(QStringLiteral("assigneeId"), assigneeId)
        .setIfPresent(QStringLiteral("dueDate"), dueDate)
        .setIfPresent(QStringLiteral("priority"), rawValueOf(priority))
        .set(QStringLiteral("isCompleted"), isCompleted)
        .setIfPresent(QStringLiteral("completedAt"), completedAt)
        .setIfPresent(QStringLiteral("completedBy"), completedBy)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("updatedAt"), updatedAt)
        .set(QStringLiteral("createdBy"), createdBy)
        .setIfPresent(QStringLiteral("sourceMessageId"), sourceMessageId)
        .set(QStringLiteral("sharedWith"), sharedWith)
        .setIfPresent(QStringLiteral("recordingTitle"), recordingTitle)
        .take();
}

ActionItem ActionItem::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("ActionItem"));
    ActionItem item;
    item.id = reader.string(QStringLiteral("id"));
    item.recordingId = reader.string(QStringLiteral("recordingId"));
    item.chatId = reader.string(QStringLiteral("chatId"));
    item.taskId = reader.optionalString(QStringLiteral("taskId"));
    item.termId = reader.optionalString(QStringLiteral("termId"));
    item.text = reader.string(QStringLiteral("text"));
    item.assignee = reader.optionalString(QStringLiteral("assignee"));
    item.assigneeId = reader.optionalString(QStringLiteral("assigneeId"));
    item.dueDate = optionalDate(reader, QStringLiteral("dueDate"));
    item.priority = reader.optionalEnumeration(QStringLiteral("priority"), &actionItemPriorityFromRawValue);
    item.isCompleted = reader.optionalBoolean(QStringLiteral("isCompleted")).value_or(false);
    item.completedAt = optionalDate(reader, QStringLiteral("completedAt"));
    item.completedBy = reader.optionalString(QStringLiteral("completedBy"));
    item.createdAt = reader.date(QStringLiteral("createdAt"));
    item.updatedAt = reader.date(QStringLiteral("updatedAt"));
    item.createdBy = reader.string(QStringLiteral("createdBy"));
    item.sourceMessageId = reader.optionalString(QStringLiteral("sourceMessageId"));
    item.sharedWith = reader.optionalStringList(QStringLiteral("sharedWith")).value_or(QStringList());
    item.recordingTitle = reader.optionalString(QStringLiteral("recordingTitle"));
    return item;
}

} // namespace quorvel
