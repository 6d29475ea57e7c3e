#pragma once

#include "CollectionPath.h"
#include "FieldPath.h"
#include "QueryFilter.h"
#include "Value.h"

#include "platform/system/AppError.h"

#include <optional>
#include <vector>

namespace quorvel::store {

// A query on one collection, built like a hosted document database query:
//
//   Query("chatrooms")
//       .whereArrayContains("participantIds", uid)
//       .whereGreaterThan("recordingId", "")
//       .orderBy("createdAt", Query::Direction::Descending)
//       .limit(20)
//
// Results are ordered by the orderBy fields, then by document id (in the
// direction of the last orderBy; ascending without one). Documents missing a
// filtered or ordered field are left out.
//
// Building never throws: the first invalid part (collection path, field path,
// "in" list, limit) is kept and reported as an AppError (invalid argument)
// when the query runs or is listened to.
class Query
{
public:
    enum class Direction { Ascending, Descending };

    struct Order
    {
        FieldPath field;
        Direction direction;
    };

    explicit Query(const QString &collectionPath);

    Query whereEqualTo(const QString &field, Value value) const;
    Query whereArrayContains(const QString &field, Value value) const;
    Query whereGreaterThan(const QString &field, Value value) const;
    Query whereGreaterThanOrEqualTo(const QString &field, Value value) const;
    Query whereLessThan(const QString &field, Value value) const;
    Query whereLessThanOrEqualTo(const QString &field, Value value) const;
    // The field's value equals one of 1 to 10 values.
    Query whereIn(const QString &field, Array values) const;
    // The document id is one of 1 to 10 ids.
    Query whereDocumentIdIn(const QStringList &ids) const;
    Query orderBy(const QString &field, Direction direction = Direction::Ascending) const;
    // At most `count` documents (count > 0).
    Query limit(int count) const;

    // Throws the first building error, if any.
    void checkValid() const;

    const CollectionPath &collection() const { return m_collection; }
    const std::vector<QueryFilter> &filters() const { return m_filters; }
    const std::vector<Order> &orders() const { return m_orders; }
    std::optional<int> limitCount() const { return m_limit; }

    // Whether a document passes every filter and has every ordered field.
    bool matches(const QString &documentId, const Map &data) const;
    // The query order of two matching documents (<0, 0, >0).
    int compare(const QString &idA, const Map &a, const QString &idB, const Map &b) const;

private:
    template<typename Change>
    Query changed(Change change) const;
    Query withFilter(const QString &field, QueryFilter::Operator op, Value value) const;

    CollectionPath m_collection;
    std::vector<QueryFilter> m_filters;
    std::vector<Order> m_orders;
    std::optional<int> m_limit;
    std::optional<AppError> m_error;
};

} // namespace quorvel::store
