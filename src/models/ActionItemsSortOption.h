#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The orders the action-items panel offers, in the order of its sort menu.
enum class ActionItemsSortOption { dateDesc, dueDateAsc, priorityDesc };

// "dateDesc", "dueDateAsc", "priorityDesc".
QString rawValue(ActionItemsSortOption option);
// Exact match only.
std::optional<ActionItemsSortOption> actionItemsSortOptionFromRawValue(const QString &text);
// In declaration order.
const QList<ActionItemsSortOption> &allActionItemsSortOptions();
// The sort menu's title: "Date (Newest)", "Due Date (Soonest)", "Priority (High First)".
QString title(ActionItemsSortOption option);
// The sort menu's symbol: "clock", "calendar", "exclamationmark.3".
QString symbolName(ActionItemsSortOption option);

} // namespace quorvel
