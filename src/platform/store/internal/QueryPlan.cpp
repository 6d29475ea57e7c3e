/*
 * Builds the plan's one-line text by choosing a base for the access path and appending a suffix
 * for each setting that applies.
 */
#include "QueryPlan.h"

namespace quorvel::store {

QString QueryPlan::describe() const
{
    QString text;
    switch (access) {
    // Returns at once, so no suffix is ever added here.
    case Access::DocumentIds:
        return QStringLiteral("document ids");
    case Access::IndexLookup:
        text = QStringLiteral("index lookup: ") + field;
        break;
    case Access::OrderedIndexWalk:
        text = QStringLiteral("ordered index walk: ") + field;
        break;
    case Access::CollectionScan:
        text = QStringLiteral("collection scan");
        break;
    }
    if (kind == IndexEncoder::EntryKind::ArrayElement)
        text += QStringLiteral(" (array element)");
    // A walk needs no such suffix, since it is sorted by the field already named.
    if (access == Access::IndexLookup && !orderField.isEmpty())
        text += QStringLiteral(", sorted by ") + orderField;
    if (stopsAtLimit)
        text += QStringLiteral(", stops at limit");
    return text;
}

} // namespace quorvel::store
