#pragma once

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
        OrderedIndexWalk, // index entries of the first ordered field, in query order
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
    std::vector<QByteArray> keys;   // exact keys; empty for a range or a walk
    std::vector<KeyBound> bounds;   // range limits (inclusive except Below)
    QStringList documentIds;
    bool descending = false;
    // The rows come in query order, so reading can stop at the limit.
    bool stopsAtLimit = false;

    // A short description for logs and tests, e.g.
    // "index lookup: participantIds (array element)".
    QString describe() const;
};

} // namespace quorvel::store
