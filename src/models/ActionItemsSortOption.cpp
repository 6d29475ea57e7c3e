/*
 * Keeps the stored name, menu title and symbol of each sort order in one table row, so that all
 * lookups draw on the same data. The functions only pick a column of it.
 */
#include "ActionItemsSortOption.h"

#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

struct SortOptionEntry
{
    ActionItemsSortOption value;
    const char *rawValue;
    const char *title;
    const char *symbol;
};

// A new case needs a row here as well as in the enum, because title() and symbolName() read
// straight through the row that find() returns.
constexpr RawValueTable sortOptions(std::array<SortOptionEntry, 3>{{
    {ActionItemsSortOption::dateDesc, "dateDesc", "Date (Newest)", "clock"},
    {ActionItemsSortOption::dueDateAsc, "dueDateAsc", "Due Date (Soonest)", "calendar"},
    {ActionItemsSortOption::priorityDesc, "priorityDesc", "Priority (High First)", "exclamationmark.3"},
}});

} // namespace

QString rawValue(ActionItemsSortOption option)
{
    return sortOptions.rawValue(option);
}

std::optional<ActionItemsSortOption> actionItemsSortOptionFromRawValue(const QString &text)
{
    return sortOptions.fromRawValue(text);
}

const QList<ActionItemsSortOption> &allActionItemsSortOptions()
{
    static const QList<ActionItemsSortOption> cases = sortOptions.allCases();
    return cases;
}

QString title(ActionItemsSortOption option)
{
    return QString::fromUtf8(sortOptions.find(option)->title);
}

QString symbolName(ActionItemsSortOption option)
{
    return QString::fromUtf8(sortOptions.find(option)->symbol);
}

} // namespace quorvel
