/*
 * Puts a plan into one line of text. The note about stopping at the limit appears for walks and
 * scans only, and keys, bounds and direction are left out, so different plans can share a
 * description.
 */
#include "QueryPlan.h"

namespace quorvel::store {

QString QueryPlan::describe() const
{
    const QString target = field + (kind == IndexEncoder::EntryKind::ArrayElement ? QStringLiteral(" (array element)")
                                                                                  : QString());
    switch (access) {
    case Access::DocumentIds: return QStringLiteral("document ids");
    case Access::IndexLookup: return QStringLiteral("index lookup: ") + target;
    case Access::OrderedIndexWalk:
        return QStringLiteral("ordered index walk: ") + target + (stopsAtLimit ? QStringLiteral(", stops at limit") : QString());
    case Access::CollectionScan:
        return QStringLiteral("collection scan") + (stopsAtLimit ? QStringLiteral(", stops at limit") : QString());
    }
    return {};
}

} // namespace quorvel::store
