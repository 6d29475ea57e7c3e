/*
 * Validates one query condition when it is built and tests documents against it afterwards.
 * matches() picks what to test, either the document's id or a looked-up field, and hands a field's
 * value to the test for its operator. Range operators check the type class before they compare, so
 * a value of another type is no match, whatever its order.
 */
#include "QueryFilter.h"

#include "PathSegments.h"
#include "StoreError.h"

#include <algorithm>
#include <cmath>

namespace quorvel::store {

namespace {

bool isNaN(const Value &value)
{
    return value.type() == Value::Type::Double && std::isnan(value.toDouble());
}

// Integers and doubles form one class; NaN stands apart from both.
bool sameTypeClass(const Value &a, const Value &b)
{
    // Integer 3 and double 2.5 can be compared, but a NaN on either side fails against every
    // number, another NaN included.
    if (a.isNumber() && b.isNumber())
        return !isNaN(a) && !isNaN(b);
    return a.type() == b.type();
}

void checkInList(const Array &values, const QString &what)
{
    // Duplicates count towards the limit: eleven equal ids are refused like eleven different ones.
    if (values.empty() || int(values.size()) > QueryFilter::maximumInValues)
        throw StoreError::invalidArgument(
            QStringLiteral("Invalid query: an \"in\" filter on %1 needs 1 to %2 values, got %3.")
                .arg(what)
                .arg(QueryFilter::maximumInValues)
                .arg(values.size()));
}

bool contains(const Array &values, const Value &value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

QueryFilter::QueryFilter(Operator op, std::optional<FieldPath> field, Value operand)
    : m_op(op)
    , m_field(std::move(field))
    , m_operand(std::move(operand))
{
}

QueryFilter QueryFilter::field(const QString &fieldPath, Operator op, Value operand)
{
    QueryFilter filter(op, FieldPath::fromDotted(fieldPath), std::move(operand));
    // A NaN bound would fail sameTypeClass() for every value, and a null bound could only ever
    // meet nulls, so neither makes a useful range.
    if (filter.isRange() && (filter.m_operand.isNull() || isNaN(filter.m_operand)))
        throw StoreError::invalidArgument(
            QStringLiteral("Invalid query: null and NaN allow only equality filters (field \"%1\").").arg(fieldPath));
    // An operand that is not an array is counted as an empty one, so it is refused with "got 0"
    // and toArray() is called only on arrays.
    if (op == Operator::In)
        checkInList(filter.m_operand.type() == Value::Type::Array ? filter.m_operand.toArray() : Array(),
                    QStringLiteral("\"%1\"").arg(fieldPath));
    return filter;
}

QueryFilter QueryFilter::documentIdIn(const QStringList &ids)
{
    Array values;
    for (const QString &id : ids) {
        // The id also stands in for the path in the error message, since the filter does not know
        // its collection.
        PathSegments::checkSegment(id, id, PathSegments::Kind::Document);
        values.emplace_back(id);
    }
    checkInList(values, QStringLiteral("the document id"));
    return QueryFilter(Operator::DocumentIdIn, std::nullopt, std::move(values));
}

bool QueryFilter::isRange() const
{
    return m_op == Operator::LessThan || m_op == Operator::LessThanOrEqual || m_op == Operator::GreaterThan
        || m_op == Operator::GreaterThanOrEqual;
}

bool QueryFilter::isEquality() const
{
    return m_op == Operator::Equal || m_op == Operator::ArrayContains || m_op == Operator::In;
}

bool QueryFilter::matches(const QString &documentId, const Map &data) const
{
    // Has to come before the lookup: a document-id filter holds no field, so m_field must not be
    // dereferenced for it.
    if (m_op == Operator::DocumentIdIn)
        return contains(m_operand.toArray(), Value(documentId));
    const Value *value = m_field->lookup(data);
    // A missing field gives a null pointer and no match, whereas a field that is present and holds
    // null is still tested and can equal a null operand.
    return value && matchesValue(*value);
}

bool QueryFilter::matchesValue(const Value &value) const
{
    switch (m_op) {
    case Operator::Equal:
        return value == m_operand;
    case Operator::ArrayContains:
        // Only the array's direct elements are searched. In works the other way round: the operand
        // is the list, and the whole field value must equal one of its entries.
        return value.type() == Value::Type::Array && contains(value.toArray(), m_operand);
    case Operator::In:
        return contains(m_operand.toArray(), value);
    // matches() has already answered this operator; listing it leaves only the range operators for
    // the default.
    case Operator::DocumentIdIn:
        return false;
    default:
        return matchesRange(value);
    }
}

bool QueryFilter::matchesRange(const Value &value) const
{
    // The number 7 against the bound "5" stops here, while 7 against 5.5 goes on to be compared.
    if (!sameTypeClass(value, m_operand))
        return false;
    const int order = Value::compare(value, m_operand);
    switch (m_op) {
    case Operator::LessThan:
        return order < 0;
    case Operator::LessThanOrEqual:
        return order <= 0;
    case Operator::GreaterThan:
        return order > 0;
    case Operator::GreaterThanOrEqual:
        return order >= 0;
    default:
        return false;
    }
}

} // namespace quorvel::store
