/*
 * Computes the new value of one field from its stored value when a write is applied. applyTo looks
 * the field up, transformed picks the calculation for the operation, and the result is stored back
 * at the same path. A missing field or one of another type gives the calculation a neutral start
 * instead of an error; bad paths and amounts are rejected by checkValid, which DocumentWrite calls
 * on construction.
 */
#include "FieldTransform.h"

#include "FieldPath.h"
#include "StoreError.h"

#include <algorithm>
#include <limits>

namespace quorvel::store {

namespace {

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum can overflow only when both operands have the same sign, so the sign of b tells which
    // limit was passed: the maximum plus 1 stays the maximum.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

Value incremented(const Value *current, const Value &amount)
{
    // Starting from 0 gives the amount itself, which also keeps its type, integer or double.
    if (!current || !current->isNumber())
        return amount;
    if (current->type() == Value::Type::Integer && amount.type() == Value::Type::Integer)
        return saturatingAdd(current->toInteger(), amount.toInteger());
    // Reached when either side is a double: 5 and 0.5 give 5.5. Integers beyond 2^53 may lose
    // precision here.
    return current->toDouble() + amount.toDouble();
}

bool containsEqual(const Array &array, const Value &value)
{
    return std::find(array.begin(), array.end(), value) != array.end();
}

Value unionOf(const Value *current, const Array &elements)
{
    Array result = current && current->type() == Value::Type::Array ? current->toArray() : Array();
    for (const Value &element : elements) {
        // The check runs against the growing result, so repeated elements are added once: [1] with
        // [2, 2] gives [1, 2]. Duplicates already stored are kept.
        if (!containsEqual(result, element))
            result.push_back(element);
    }
    return result;
}

Value withoutElements(const Value *current, const Array &elements)
{
    Array result = current && current->type() == Value::Type::Array ? current->toArray() : Array();
    // All occurrences go, not just the first: [1, 2, 1] without [1] gives [2].
    std::erase_if(result, [&](const Value &element) { return containsEqual(elements, element); });
    return result;
}

} // namespace

FieldTransform::FieldTransform(Operation operation, QString field, Value operand)
    : m_operation(operation)
    , m_field(std::move(field))
    , m_operand(std::move(operand))
{
}

FieldTransform FieldTransform::increment(QString field, Value amount)
{
    return FieldTransform(Operation::Increment, std::move(field), std::move(amount));
}

FieldTransform FieldTransform::arrayUnion(QString field, Array elements)
{
    return FieldTransform(Operation::ArrayUnion, std::move(field), std::move(elements));
}

FieldTransform FieldTransform::arrayRemove(QString field, Array elements)
{
    return FieldTransform(Operation::ArrayRemove, std::move(field), std::move(elements));
}

FieldTransform FieldTransform::serverTimestamp(QString field)
{
    return FieldTransform(Operation::ServerTimestamp, std::move(field), Value());
}

void FieldTransform::checkValid() const
{
    // Parsed only for the exception it throws on a bad path; applyTo parses the field again.
    FieldPath::fromDotted(m_field);
    if (m_operation == Operation::Increment && !m_operand.isNumber())
        throw StoreError::invalidArgument(
            QStringLiteral("Invalid increment of \"%1\": the amount must be a number.").arg(m_field));
}

void FieldTransform::applyTo(Map &document, const Timestamp &now) const
{
    const FieldPath path = FieldPath::fromDotted(m_field);
    // The new value is complete before assign changes the document, so the pointer from lookup is
    // not used afterwards.
    path.assign(document, transformed(path.lookup(document), now));
}

Value FieldTransform::transformed(const Value *current, const Timestamp &now) const
{
    switch (m_operation) {
    case Operation::Increment:
        return incremented(current, m_operand);
    case Operation::ArrayUnion:
        // Only arrayUnion and arrayRemove build these two operations, both with an Array operand,
        // so toArray needs no type check.
        return unionOf(current, m_operand.toArray());
    case Operation::ArrayRemove:
        return withoutElements(current, m_operand.toArray());
    case Operation::ServerTimestamp:
        return now;
    }
    return Value();
}

} // namespace quorvel::store
