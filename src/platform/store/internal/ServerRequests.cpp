/*
 * Encodes commits, times and query filters as the compact JSON that ServerBackend passes to the
 * server's functions. Values go through JsonDocumentCodec, so requests use the same value forms as
 * the rest of the backend. The filter for a query is only a preselection: QueryCollector checks
 * every condition again on the returned rows. Leaving a condition out therefore costs extra rows,
 * but a filter that is too strict would lose matches for good.
 */
#include "ServerRequests.h"

#include "JsonDocumentCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorvel::store {

namespace {

QJsonArray segmentsOf(const FieldPath &field)
{
    // Sent as a list rather than joined with dots, so the segment boundaries need no separator or
    // escaping.
    return QJsonArray::fromStringList(field.segments());
}

const char *operationName(DocumentWrite::Operation operation)
{
    // Without a default case the compiler can warn when a new operation is not handled. The words
    // are part of the request, so the server's functions must know any that is changed or added.
    switch (operation) {
    case DocumentWrite::Operation::Replace:
        return "replace";
    case DocumentWrite::Operation::Merge:
        return "merge";
    case DocumentWrite::Operation::Update:
        return "update";
    case DocumentWrite::Operation::Delete:
        return "delete";
    case DocumentWrite::Operation::Create:
        return "create";
    }
    return "";
}

const char *operationName(FieldTransform::Operation operation)
{
    switch (operation) {
    case FieldTransform::Operation::Increment:
        return "increment";
    case FieldTransform::Operation::ArrayUnion:
        return "union";
    case FieldTransform::Operation::ArrayRemove:
        return "remove";
    case FieldTransform::Operation::ServerTimestamp:
        return "time";
    }
    return "";
}

QJsonObject writeObject(const DocumentWrite &write)
{
    QJsonArray updates;
    // Pairs rather than an object, because a path that is itself an array cannot be a JSON key.
    // The pairs keep the order of the updates.
    for (const auto &[field, value] : write.updates())
        updates.append(QJsonArray{segmentsOf(field), JsonDocumentCodec::toJson(value)});
    QJsonArray transforms;
    for (const FieldTransform &transform : write.transforms()) {
        transforms.append(QJsonObject{{QStringLiteral("field"), segmentsOf(FieldPath::fromDotted(transform.field()))},
                                      {QStringLiteral("op"), QLatin1String(operationName(transform.operation()))},
                                      {QStringLiteral("operand"), JsonDocumentCodec::toJson(transform.operand())}});
    }
    // All six keys are present whatever the operation; a write without updates or transforms sends
    // empty arrays for them.
    return QJsonObject{{QStringLiteral("collection"), write.path().collection().toString()},
                       {QStringLiteral("id"), write.path().documentId()},
                       {QStringLiteral("op"), QLatin1String(operationName(write.operation()))},
                       {QStringLiteral("data"), JsonDocumentCodec::toJson(write.data())},
                       {QStringLiteral("updates"), updates},
                       {QStringLiteral("transforms"), transforms}};
}

// Only values whose JSON form is their only form: numbers are left out
// (1 equals 1.0, stored differently), and fields whose names start with "$"
// (the codec may wrap such maps).
std::optional<QJsonValue> containedValue(const QueryFilter &filter)
{
    const Value::Type type = filter.operand().type();
    if (type != Value::Type::String && type != Value::Type::Bool)
        return std::nullopt;
    for (const QString &segment : filter.fieldPath().segments()) {
        if (segment.startsWith(QLatin1Char('$')))
            return std::nullopt;
    }
    const QJsonValue value = JsonDocumentCodec::toJson(filter.operand());
    // An array contains another when it holds its elements, so the value is wrapped: ["x"] is
    // contained in ["w","x"].
    if (filter.op() == QueryFilter::Operator::ArrayContains)
        return QJsonArray{value};
    if (filter.op() == QueryFilter::Operator::Equal)
        return value;
    // Reached by string ranges such as "name > m", which containment cannot express.
    return std::nullopt;
}

// `target` with `value` at the segments, nested maps made on the way.
void insertAt(QJsonObject &target, const QStringList &segments, const QJsonValue &value)
{
    // The recursion ends here, so the path must have at least one segment; containmentFilter()
    // skips empty ones.
    if (segments.size() == 1) {
        target.insert(segments.front(), value);
        return;
    }
    // This is a copy, empty when the key is missing, so it must be put back below. Segments a, b
    // with true give {"a":{"b":true}}.
    QJsonObject child = target.value(segments.front()).toObject();
    insertAt(child, segments.mid(1), value);
    target.insert(segments.front(), child);
}

} // namespace

QByteArray ServerRequests::writes(const std::vector<DocumentWrite> &writes)
{
    QJsonArray array;
    for (const DocumentWrite &write : writes)
        array.append(writeObject(write));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray ServerRequests::time(const Timestamp &now)
{
    // The document needs an object at its top; toObject() would turn any other form into an empty
    // one.
    return QJsonDocument(JsonDocumentCodec::toJson(Value(now)).toObject()).toJson(QJsonDocument::Compact);
}

QByteArray ServerRequests::containmentFilter(const Query &query)
{
    QJsonObject filter;
    for (const QueryFilter &condition : query.filters()) {
        // Two conditions on one field may not combine into one containment.
        const QStringList &segments =
            condition.op() == QueryFilter::Operator::DocumentIdIn ? QStringList() : condition.fieldPath().segments();
        // Only the first segment is compared, so after "a.b == x" was added, "a.c == y" is left
        // out. A condition that added nothing does not block later ones.
        if (segments.isEmpty() || filter.contains(segments.front()))
            continue;
        if (const std::optional<QJsonValue> value = containedValue(condition))
            insertAt(filter, segments, *value);
    }
    // With no usable condition this is {}, which every JSON object contains, so nothing is
    // filtered out.
    return QJsonDocument(filter).toJson(QJsonDocument::Compact);
}

} // namespace quorvel::store
