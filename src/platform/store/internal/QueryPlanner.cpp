/*
 * Turns a query into a read plan in two steps. The filters and orders first decide the access
 * path, with index entries counted through the caller's callback only when several equality
 * filters compete. The sort field, its direction and the stop at the limit are then filled in from
 * that choice, so the second step must run after the first.
 */
#include "QueryPlanner.h"

#include <algorithm>

namespace quorvel::store {

namespace {

using Operator = QueryFilter::Operator;

void addKey(QueryPlan &plan, const Value &value)
{
    const QByteArray key = IndexEncoder::indexKey(value);
    // Duplicates are judged by key, not by value, so two values that share a cut key are also
    // listed once. An "in" filter on "a", "b", "a" yields two keys.
    if (std::find(plan.keys.begin(), plan.keys.end(), key) == plan.keys.end())
        plan.keys.push_back(key);
}

QueryPlan lookupFor(const QueryFilter &filter)
{
    QueryPlan plan;
    plan.access = QueryPlan::Access::IndexLookup;
    plan.field = filter.fieldPath().indexName();
    if (filter.op() == Operator::ArrayContains)
        plan.kind = IndexEncoder::EntryKind::ArrayElement;
    if (filter.op() == Operator::In) {
        for (const Value &value : filter.operand().toArray())
            addKey(plan, value);
    } else {
        addKey(plan, filter.operand());
    }
    return plan;
}

// Limits on cut keys are inclusive: a cut key orders no later than its full
// key, so inclusive limits keep every match (the exact check follows).
void addRangeBounds(QueryPlan &plan, const QueryFilter &filter)
{
    const Value &bound = filter.operand();
    // The first two bounds keep the range within the operand's type, and the third adds the
    // filter's own limit. For "n > 5" the third is at least the key of 5, so entries equal to 5
    // are read too and dropped by the later check.
    plan.bounds.push_back({QueryPlan::Bound::AtLeast, IndexEncoder::typeLowerBound(bound)});
    plan.bounds.push_back({QueryPlan::Bound::Below, IndexEncoder::typeUpperBound(bound)});
    const bool lower = filter.op() == Operator::GreaterThan || filter.op() == Operator::GreaterThanOrEqual;
    plan.bounds.push_back(
        {lower ? QueryPlan::Bound::AtLeast : QueryPlan::Bound::AtMost, IndexEncoder::indexKey(bound)});
}

QueryPlan rangeOn(const Query &query, const FieldPath &field, QueryPlan::Access access)
{
    QueryPlan plan;
    plan.access = access;
    plan.field = field.indexName();
    // Each range filter on this field adds its own three bounds, so "n >= 3" with "n < 7" gives
    // six. Without one the bounds stay empty and the whole index of the field is walked.
    for (const QueryFilter &filter : query.filters()) {
        if (filter.isRange() && filter.fieldPath() == field)
            addRangeBounds(plan, filter);
    }
    return plan;
}

// Needs at least one filter. A single one is taken without counting, as there is nothing to
// compare.
QueryPlan mostSelectiveLookup(const std::vector<const QueryFilter *> &equalities,
                              const QueryPlanner::EntryCounter &countEntries)
{
    QueryPlan best = lookupFor(*equalities.front());
    if (equalities.size() == 1)
        return best;
    int64_t bestCount = countEntries(best, QueryPlanner::countCap);
    for (size_t i = 1; i < equalities.size(); ++i) {
        QueryPlan candidate = lookupFor(*equalities[i]);
        // The best count so far is the cap: after a first count of 40, a second filter stops at 40
        // and loses. Ties keep the earlier filter, so once the first reaches countCap another wins
        // only by counting fewer.
        const int64_t count = countEntries(candidate, bestCount);
        if (count < bestCount) {
            best = std::move(candidate);
            bestCount = count;
        }
    }
    return best;
}

QueryPlan chooseAccess(const Query &query, const QueryPlanner::EntryCounter &countEntries)
{
    std::vector<const QueryFilter *> equalities;
    const QueryFilter *firstRange = nullptr;
    for (const QueryFilter &filter : query.filters()) {
        // Returns even when equality filters came earlier in the list, so their order in the query
        // does not matter.
        if (filter.op() == Operator::DocumentIdIn) {
            QueryPlan plan;
            plan.access = QueryPlan::Access::DocumentIds;
            for (const Value &id : filter.operand().toArray())
                plan.documentIds.append(id.toString());
            return plan;
        }
        if (filter.isEquality())
            equalities.push_back(&filter);
        else if (!firstRange)
            firstRange = &filter;
    }
    if (!equalities.empty())
        return mostSelectiveLookup(equalities, countEntries);
    const FieldPath *firstOrder = query.orders().empty() ? nullptr : &query.orders().front().field;
    if (firstOrder)
        return rangeOn(query, *firstOrder, QueryPlan::Access::OrderedIndexWalk);
    if (firstRange)
        return rangeOn(query, firstRange->fieldPath(), QueryPlan::Access::IndexLookup);
    return {};
}

} // namespace

QueryPlan QueryPlanner::plan(const Query &query, const EntryCounter &countEntries)
{
    QueryPlan plan = chooseAccess(query, countEntries);
    const bool sortable =
        plan.access == QueryPlan::Access::IndexLookup || plan.access == QueryPlan::Access::OrderedIndexWalk;
    if (sortable && !query.orders().empty()) {
        const Query::Order &first = query.orders().front();
        plan.orderField = first.field.indexName();
        plan.descending = first.direction == Query::Direction::Descending;
    }
    const bool sorted =
        !plan.orderField.isEmpty() || (plan.access == QueryPlan::Access::CollectionScan && query.orders().empty());
    // An unordered lookup is not sorted, so "status == x" with limit 5 and no order reads all its
    // entries, while an unordered scan may stop.
    plan.stopsAtLimit = sorted && query.limitCount().has_value();
    return plan;
}

} // namespace quorvel::store
