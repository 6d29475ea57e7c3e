/*
 * Builds a query as a chain of copies and evaluates it against documents in memory. Each building
 * step changes a fresh copy, and an error thrown on the way is stored there until checkValid()
 * throws it. matches() decides whether a document belongs to the result and compare() gives its
 * place, which relies on matches() having passed both documents.
 */
#include "Query.h"

#include "StoreError.h"

namespace quorvel::store {

Query::Query(const QString &collectionPath)
{
    try {
        m_collection = CollectionPath::fromString(collectionPath);
    } catch (const AppError &error) {
        // m_collection stays default-constructed in this case, so collection() is meaningful only
        // after checkValid() has passed.
        m_error = error;
    }
}

// Applies a building step to a copy; a step that throws leaves its error in
// the copy (the first error wins) instead of escaping the builder.
template<typename Change>
Query Query::changed(Change change) const
{
    Query copy = *this;
    try {
        change(copy);
    } catch (const AppError &error) {
        // Steps after a failure still run and keep their changes, but the error stays: a bad
        // collection path followed by limit(0) reports the path.
        if (!copy.m_error)
            copy.m_error = error;
    }
    return copy;
}

Query Query::withFilter(const QString &field, QueryFilter::Operator op, Value value) const
{
    // changed() runs the lambda before it returns, so the captured references are still alive. If
    // QueryFilter::field() throws, nothing has been added to the copy yet.
    return changed([&](Query &query) { query.m_filters.push_back(QueryFilter::field(field, op, std::move(value))); });
}

Query Query::whereEqualTo(const QString &field, Value value) const
{
    return withFilter(field, QueryFilter::Operator::Equal, std::move(value));
}

Query Query::whereArrayContains(const QString &field, Value value) const
{
    return withFilter(field, QueryFilter::Operator::ArrayContains, std::move(value));
}

Query Query::whereGreaterThan(const QString &field, Value value) const
{
    return withFilter(field, QueryFilter::Operator::GreaterThan, std::move(value));
}

Query Query::whereGreaterThanOrEqualTo(const QString &field, Value value) const
{
    return withFilter(field, QueryFilter::Operator::GreaterThanOrEqual, std::move(value));
}

Query Query::whereLessThan(const QString &field, Value value) const
{
    return withFilter(field, QueryFilter::Operator::LessThan, std::move(value));
}

Query Query::whereLessThanOrEqualTo(const QString &field, Value value) const
{
    return withFilter(field, QueryFilter::Operator::LessThanOrEqual, std::move(value));
}

Query Query::whereIn(const QString &field, Array values) const
{
    return withFilter(field, QueryFilter::Operator::In, std::move(values));
}

Query Query::whereDocumentIdIn(const QStringList &ids) const
{
    return changed([&](Query &query) { query.m_filters.push_back(QueryFilter::documentIdIn(ids)); });
}

Query Query::orderBy(const QString &field, Direction direction) const
{
    return changed([&](Query &query) { query.m_orders.push_back({FieldPath::fromDotted(field), direction}); });
}

Query Query::limit(int count) const
{
    return changed([&](Query &query) {
        if (count <= 0)
            throw StoreError::invalidArgument(
                QStringLiteral("Invalid query: the limit must be positive, got %1.").arg(count));
        // A second limit() replaces the first, while filters and orders accumulate.
        query.m_limit = count;
    });
}

void Query::checkValid() const
{
    if (m_error)
        throw *m_error;
}

bool Query::matches(const QString &documentId, const Map &data) const
{
    for (const QueryFilter &filter : m_filters) {
        if (!filter.matches(documentId, data))
            return false;
    }
    // Applies even when no filter names the field, because compare() dereferences these lookups
    // without a check.
    for (const Order &order : m_orders) {
        if (!order.field.lookup(data))
            return false;
    }
    return true;
}

int Query::compare(const QString &idA, const Map &a, const QString &idB, const Map &b) const
{
    for (const Order &order : m_orders) {
        const int result = Value::compare(*order.field.lookup(a), *order.field.lookup(b));
        if (result != 0)
            return order.direction == Direction::Ascending ? result : -result;
    }
    // Documents equal in every ordered field fall back to their ids, so ties have a fixed order.
    // With createdAt descending and equal times, "a" against "b" compares below zero, is negated,
    // and "b" comes first.
    const int byId = Value::compare(idA, idB);
    const bool descending = !m_orders.empty() && m_orders.back().direction == Direction::Descending;
    return descending ? -byId : byId;
}

} // namespace quorvel::store
