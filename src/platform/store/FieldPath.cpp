/*
 * Splits dotted text into map keys and follows them through nested maps, either to read a value or
 * to store one.
 */
#include "FieldPath.h"

#include "StoreError.h"

namespace quorvel::store {

FieldPath FieldPath::fromDotted(const QString &dotted)
{
    // Every dot separates; no escape is recognised. Empty text splits into one empty segment and
    // is rejected too, so a parsed path has at least one segment, which the last() in assign
    // relies on.
    QStringList segments = dotted.split(QLatin1Char('.'));
    for (const QString &segment : segments) {
        if (segment.isEmpty())
            throw StoreError::invalidArgument(
                QStringLiteral("Invalid field path \"%1\": a segment is empty.").arg(dotted));
    }
    return FieldPath(std::move(segments));
}

QString FieldPath::indexNameOf(const QStringList &segments)
{
    QStringList escaped;
    escaped.reserve(segments.size());
    for (QString segment : segments) {
        // Backslashes must be doubled first, or those added for dots would be doubled as well. The
        // single key "a.b" becomes "a\.b", while the keys "a" and "b" give "a.b".
        segment.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        segment.replace(QLatin1Char('.'), QLatin1String("\\."));
        escaped.append(segment);
    }
    return escaped.join(QLatin1Char('.'));
}

const Value *FieldPath::lookup(const Map &data) const
{
    const Map *level = &data;
    const Value *found = nullptr;
    for (const QString &segment : m_segments) {
        if (!level)
            return nullptr;
        const auto it = level->find(segment);
        if (it == level->end())
            return nullptr;
        found = &it->second;
        // A value that is not a map may end the path, but any further segment then finds no level
        // and yields nullptr.
        level = found->type() == Value::Type::Map ? &found->toMap() : nullptr;
    }
    return found;
}

void FieldPath::assign(Map &data, Value value) const
{
    Map *level = &data;
    for (qsizetype i = 0; i + 1 < m_segments.size(); ++i) {
        Value &child = (*level)[m_segments[i]];
        // Assigning "a.b" where a holds 3 discards the 3 and leaves a as a map with only b.
        if (child.type() != Value::Type::Map)
            child = Map();
        level = &child.toMap();
    }
    (*level)[m_segments.last()] = std::move(value);
}

} // namespace quorvel::store
