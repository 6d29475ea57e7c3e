/*
 * Converts an action item to a stored map and back; both directions spell out the same four keys,
 * so a renamed key must change in both.
 */
#include "ExtractedActionItem.h"

#include "DocumentWriter.h"

namespace quorvel {

store::Map ExtractedActionItem::encode() const
{
    return DocumentWriter()
        .set(QStringLiteral("text"), text)
        .setIfPresent(QStringLiteral("assignee"), assignee)
        .setIfPresent(QStringLiteral("dueDate"), dueDate)
        .setIfPresent(QStringLiteral("priority"), priority)
        .take();
}

ExtractedActionItem ExtractedActionItem::decode(const DocumentReader &reader)
{
    // Due date and priority stay as written; nothing is parsed or corrected here.
    ExtractedActionItem item;
    item.text = reader.string(QStringLiteral("text"));
    item.assignee = reader.optionalString(QStringLiteral("assignee"));
    item.dueDate = reader.optionalString(QStringLiteral("dueDate"));
    item.priority = reader.optionalString(QStringLiteral("priority"));
    return item;
}

} // namespace quorvel
