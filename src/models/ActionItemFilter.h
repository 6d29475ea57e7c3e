#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The views of the action-item list the panels offer; the raw value is the
// filter's label. Never stored. What each selects is decided by
// ActionItemService::filteredItems.
enum class ActionItemFilter { all, pending, completed, overdue, dueToday };

// "All", "Pending", "Completed", "Overdue", "Due Today".
QString rawValue(ActionItemFilter filter);
// Exact match only.
std::optional<ActionItemFilter> actionItemFilterFromRawValue(const QString &text);
// In the order above.
const QList<ActionItemFilter> &allActionItemFilters();

} // namespace quorvel
