/*
 * Names the list's views through one constexpr table of case and label pairs, which answers
 * lookups in both directions and supplies the full case list.
 */
#include "ActionItemFilter.h"

#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable filters(std::array<RawValueEntry<ActionItemFilter>, 5>{{
    {ActionItemFilter::all, "All"},
    {ActionItemFilter::pending, "Pending"},
    {ActionItemFilter::completed, "Completed"},
    {ActionItemFilter::overdue, "Overdue"},
    {ActionItemFilter::dueToday, "Due Today"},
}});

} // namespace

QString rawValue(ActionItemFilter filter)
{
    return filters.rawValue(filter);
}

std::optional<ActionItemFilter> actionItemFilterFromRawValue(const QString &text)
{
    return filters.fromRawValue(text);
}

const QList<ActionItemFilter> &allActionItemFilters()
{
    // Built on the first call and then kept, so every caller gets a reference to the same list.
    static const QList<ActionItemFilter> cases = filters.allCases();
    return cases;
}

} // namespace quorvel
