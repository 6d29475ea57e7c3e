#pragma once

#include "Query.h"
#include "QueryPlan.h"

#include <cstdint>
#include <functional>

namespace quorvel::store {

// Chooses how a query reads its candidates, so that no query reads a whole
// collection when one of its filters can use the field index:
//
// 1. a document-id "in" filter: read those documents (at most 10);
// 2. else equality filters (==, in, array-contains): look up the one with the
//    fewest index entries (each count stops at the best count so far, so
//    counting never reads more than the chosen lookup will);
// 3. else an order: walk the first ordered field's index in query order,
//    within the range of the range filters on that field (other filters are
//    checked on the way);
// 4. else range filters: look up the range of the first range-filtered field;
// 5. else scan the collection by document id.
//
// A walk or a scan whose rows arrive in final query order (one order field,
// or none for a scan) stops at the limit; every other plan reads all its
// candidates and sorts them. A query with array-contains, a range on another
// field and an order (the library's recordings query) therefore costs in
// proportion to the documents matching the array-contains, not to the
// collection.
class QueryPlanner
{
public:
    // Counts the index entries `candidate` would read, stopping at `cap`.
    using EntryCounter = std::function<int64_t(const QueryPlan &candidate, int64_t cap)>;

    static QueryPlan plan(const Query &query, const EntryCounter &countEntries);

    // The most entries counted for one candidate while choosing.
    static constexpr int64_t countCap = 10'000;
};

} // namespace quorvel::store
