#pragma once

#include "StoreInternals.h"

#include "platform/store/Value.h"

#include <QByteArray>

#include <vector>

namespace quorvel::store {

// Turns values into index keys whose byte order (SQLite compares BLOBs with
// memcmp) is exactly the store's value order (Value::compare): a type tag
// first (null < bool < NaN < numbers < timestamps < strings < arrays < maps),
// then a sortable body. Numbers of both kinds share one body, so 1 and 1.0
// have the same key; strings are UTF-8 with a terminator; arrays and maps
// concatenate their elements' keys.
//
// A document's index entries cover every field at every map depth (its whole
// value) and every element of every array (for array-contains). Keys longer
// than maximumKeySize are cut: a cut key still orders no later than its full
// key, so lookups on cut keys find a superset, which the query then checks
// against the documents themselves.
class IndexEncoder
{
public:
    enum class EntryKind { FieldValue = 0, ArrayElement = 1 };

    struct Entry
    {
        QString field; // FieldPath::indexName()
        EntryKind kind;
        QByteArray key;
    };

    static constexpr qsizetype maximumKeySize = 256;

    // The full order-preserving key of `value`.
    static QByteArray key(const Value &value);
    // The key as the index stores it (cut to maximumKeySize).
    static QByteArray indexKey(const Value &value);

    static std::vector<Entry> entries(const Map &document);

    // The key range [lower, upper) that holds every value of the same type
    // class as `value` (integers and doubles are one class; NaN is outside it).
    static QByteArray typeLowerBound(const Value &value);
    static QByteArray typeUpperBound(const Value &value);
};

} // namespace quorvel::store
