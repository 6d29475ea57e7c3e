#pragma once

#include "StoreInternals.h"

#include "QueryPlan.h"

#include "platform/store/Query.h"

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
// A lookup of a query with an order joins the first ordered field's index
// entries and reads its rows sorted by them; a walk is sorted by itself; a
// scan comes by document id. Such sorted rows let a query with a limit stop
// reading (and decoding) once it has enough documents and the first sort key
// changes. A query with array-contains, a range on another field, an order
// and a limit (the library's recordings query) therefore reads index entries
// in proportion to the documents matching the array-contains, and decodes
// little more than the limit, whatever the size of the collection.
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
