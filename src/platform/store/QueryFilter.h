#pragma once

#include "FieldPath.h"
#include "Value.h"

#include <QStringList>

#include <optional>

namespace quorvel::store {

// One condition of a query. A document missing the field never matches.
// Range conditions (<, <=, >, >=) match only values of the bound's own type
// class (numbers of both kinds are one class), as hosted document databases
// do: `recordingId > ""` matches non-empty strings and nothing else.
// Equality and "in" compare numbers by value (1 == 1.0).
class QueryFilter
{
public:
    enum class Operator {
        Equal,
        ArrayContains,
        In,
        DocumentIdIn,
        LessThan,
        LessThanOrEqual,
        GreaterThan,
        GreaterThanOrEqual,
    };

    // Throw an AppError (invalid argument) for a bad field path, a null or
    // NaN range bound, or an "in" list of other than 1 to 10 values.
    static QueryFilter field(const QString &fieldPath, Operator op, Value operand);
    static QueryFilter documentIdIn(const QStringList &ids);

    Operator op() const { return m_op; }
    // The field (unused for DocumentIdIn).
    const FieldPath &fieldPath() const { return *m_field; }
    // The compared value; for In and DocumentIdIn an array of the values.
    const Value &operand() const { return m_operand; }

    bool isRange() const;
    // Equality, "in" and array-contains: conditions an index answers by exact keys.
    bool isEquality() const;

    bool matches(const QString &documentId, const Map &data) const;

    static constexpr int maximumInValues = 10;

private:
    QueryFilter(Operator op, std::optional<FieldPath> field, Value operand);
    bool matchesValue(const Value &value) const;
    bool matchesRange(const Value &value) const;

    Operator m_op;
    std::optional<FieldPath> m_field;
    Value m_operand;
};

} // namespace quorvel::store
