#pragma once

#include "StoreInternals.h"

#include "IndexEncoder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel::store {

// How a query reads its candidate documents (chosen by QueryPlanner). Every
// candidate is then checked against all filters and the access rules, sorted
// and cut to the limit, so a plan decides only how much is read, never what
// is returned.
struct QueryPlan
{
    enum class Access {
        DocumentIds,      // the ids of a document-id "in" filter
        IndexLookup,      // index entries of one field, by exact keys or a key range
        OrderedIndexWalk, // index entries of the first ordered field, in its order
        CollectionScan,   // every document of the collection, by id
    };
    enum class Bound { AtLeast, AtMost, Below };
    struct KeyBound
    {
        Bound bound;
        QByteArray key;
    };

    Access access = Access::CollectionScan;
    QString field; // FieldPath::indexName()
    IndexEncoder::EntryKind kind = IndexEncoder::EntryKind::FieldValue;
    std::vector<QByteArray> keys; // exact keys; empty for a range or a walk
    std::vector<KeyBound> bounds; // range limits (inclusive except Below)
    QStringList documentIds;
    // The first ordered field when the rows come sorted by it: a walk is
    // sorted by the walked field, a lookup joins this field's entries to sort
    // by them. Empty: the rows come unsorted (a scan: by document id).
    QString orderField;
    bool descending = false;
    // The rows come sorted by the query's first sort key, so reading can stop
    // once the limit is reached and that key changes.
    bool stopsAtLimit = false;

    // A short description for logs and tests, e.g. "index lookup:
    // participantIds (array element), sorted by createdAt, stops at limit".
    QString describe() const;
};

} // namespace quorvel::store
