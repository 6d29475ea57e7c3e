#pragma once

#include "Value.h"

#include <QStringList>

namespace quorvel::store {

// A path to a field inside a document: "title", or "a.b" for the field "b"
// of the map in field "a". Used by queries, updates and transforms.
class FieldPath
{
public:
    // Throws an AppError (invalid argument) when a segment is empty
    // ("", "a..b", ".a", "a.").
    static FieldPath fromDotted(const QString &dotted);

    const QStringList &segments() const { return m_segments; }
    QString toString() const { return m_segments.join(QLatin1Char('.')); }

    // The name under which the index keeps this field: the segments with "."
    // and "\" escaped, joined by ".", so a key that itself contains a dot
    // never collides with a nested field.
    QString indexName() const { return indexNameOf(m_segments); }
    static QString indexNameOf(const QStringList &segments);

    // The value at this path, or nullptr when a segment is missing or a
    // parent is not a map.
    const Value *lookup(const Map &data) const;
    // Stores `value` at this path, replacing parents that are not maps.
    void assign(Map &data, Value value) const;

    bool operator==(const FieldPath &) const = default;

private:
    explicit FieldPath(QStringList segments)
        : m_segments(std::move(segments))
    {
    }

    QStringList m_segments;
};

} // namespace quorvel::store
