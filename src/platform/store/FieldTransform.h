#pragma once

#include "Timestamp.h"
#include "Value.h"

namespace quorvel::store {

// A change to one field that depends on the stored value, computed when the
// write is committed: increment, array union, array remove, or the store's
// current time. Transforms are passed beside the plain field values of a
// set, merge, update or batch write, never inside them, so a stored document
// can never hold a transform by mistake. They run after the field values of
// the same write are applied, in the order given.
//
// The field is a dotted path ("stats.count"). Building a transform never
// throws; a bad field path or a non-number increment fails the write that
// carries it with an invalid-argument error.
class FieldTransform
{
public:
    // Adds `amount` (an integer or a double). A missing or non-number field
    // counts as 0; integers stay integers (saturating at the int64 limits)
    // unless either side is a double.
    static FieldTransform increment(QString field, Value amount);
    // Appends each element not already present (a non-array field counts as empty).
    static FieldTransform arrayUnion(QString field, Array elements);
    // Removes every element equal to one of `elements` (a non-array field becomes empty).
    static FieldTransform arrayRemove(QString field, Array elements);
    // The store clock's time when the write is committed.
    static FieldTransform serverTimestamp(QString field);

    const QString &field() const { return m_field; }

    enum class Operation { Increment, ArrayUnion, ArrayRemove, ServerTimestamp };
    Operation operation() const { return m_operation; }
    const Value &operand() const { return m_operand; }

    // Throws an AppError (invalid argument) for a bad field path or operand.
    void checkValid() const;
    void applyTo(Map &document, const Timestamp &now) const;

private:
    FieldTransform(Operation operation, QString field, Value operand);
    Value transformed(const Value *current, const Timestamp &now) const;

    Operation m_operation;
    QString m_field;
    Value m_operand;
};

} // namespace quorvel::store
