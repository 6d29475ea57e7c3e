/*
 * Holds the stored names of the priorities in one table and maps free text onto them. Stored text
 * goes through the exact lookup, which can come back empty, while parsePriority() always yields a
 * case.
 */
#include "ActionItemPriority.h"

#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable priorities(std::array<RawValueEntry<ActionItemPriority>, 3>{{
    {ActionItemPriority::high, "high"},
    {ActionItemPriority::medium, "medium"},
    {ActionItemPriority::low, "low"},
}});

// Compares case-sensitively, so the words passed in must be lower case to match the lowered text.
bool isOneOf(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text == QLatin1String(word))
            return true;
    }
    return false;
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

const QList<ActionItemPriority> &allActionItemPriorities()
{
    static const QList<ActionItemPriority> cases = priorities.allCases();
    return cases;
}

ActionItemPriority parsePriority(const std::optional<QString> &text)
{
    if (!text)
        return ActionItemPriority::medium;
    // "ASAP" becomes "asap" and gives high, but "very urgent" equals no listed word and falls
    // through to medium.
    const QString lowered = text->toLower();
    if (isOneOf(lowered, {"high", "urgent", "critical", "asap"}))
        return ActionItemPriority::high;
    if (isOneOf(lowered, {"low", "minor", "nice to have"}))
        return ActionItemPriority::low;
    return ActionItemPriority::medium;
}

} // namespace quorvel
