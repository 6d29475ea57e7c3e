#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// How urgent an action item is, stored as its raw value.
enum class ActionItemPriority { high, medium, low };

// "high", "medium", "low".
QString rawValue(ActionItemPriority priority);
// Exact match only: "High" names no case.
std::optional<ActionItemPriority> actionItemPriorityFromRawValue(const QString &text);
// high, medium, low.
const QList<ActionItemPriority> &allActionItemPriorities();

// Reads the loose priority text an AI reply gives. Lower-cased but not
// trimmed, it must be one whole word of a list: "high", "urgent", "critical"
// or "asap" give high; "low", "minor" or "nice to have" give low; anything
// else, and no text at all, gives medium.
ActionItemPriority parsePriority(const std::optional<QString> &text);

} // namespace quorvel
