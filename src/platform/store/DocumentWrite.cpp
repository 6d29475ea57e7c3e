/*
 * Turns a requested write into a checked value that can later be applied to a stored document. The
 * factory functions parse paths and test transforms up front, so bad input fails before a commit
 * starts. applyTo then computes the new document: written produces the plain field values, and the
 * transforms run on that result. Both work on copies, so the current document passed in stays
 * unchanged.
 */
#include "DocumentWrite.h"

#include "StoreError.h"

namespace quorvel::store {

namespace {

// Merges like a hosted document database's set-with-merge: a non-empty map
// merges into a stored map key by key; anything else (an empty map included)
// replaces the stored value.
void mergeInto(Map &target, const Map &source)
{
    for (const auto &[key, value] : source) {
        auto existing = target.find(key);
        // Stored {a: {x: 1, y: 2}} merged with {a: {x: 5}} gives {a: {x: 5, y: 2}}, but merged
        // with {a: {}} it gives {a: {}}.
        const bool mergeMaps = value.type() == Value::Type::Map && !value.toMap().empty() && existing != target.end()
            && existing->second.type() == Value::Type::Map;
        if (mergeMaps)
            mergeInto(existing->second.toMap(), value.toMap());
        else
            target[key] = value;
    }
}

} // namespace

DocumentWrite::DocumentWrite(Operation operation, const QString &path, std::vector<FieldTransform> transforms)
    : m_operation(operation)
    , m_path(DocumentPath::fromString(path))
    , m_transforms(std::move(transforms))
{
    for (const FieldTransform &transform : m_transforms)
        transform.checkValid();
}

DocumentWrite DocumentWrite::set(const QString &path, Map data, SetMode mode, std::vector<FieldTransform> transforms)
{
    DocumentWrite write(mode == SetMode::Merge ? Operation::Merge : Operation::Replace, path, std::move(transforms));
    write.m_data = std::move(data);
    return write;
}

DocumentWrite DocumentWrite::update(const QString &path, const Map &fields, std::vector<FieldTransform> transforms)
{
    DocumentWrite write(Operation::Update, path, std::move(transforms));
    for (const auto &[key, value] : fields)
        write.m_updates.emplace_back(FieldPath::fromDotted(key), value);
    return write;
}

DocumentWrite DocumentWrite::remove(const QString &path)
{
    return DocumentWrite(Operation::Delete, path, {});
}

DocumentWrite DocumentWrite::create(const QString &path, Map data)
{
    DocumentWrite write(Operation::Create, path, {});
    write.m_data = std::move(data);
    return write;
}

std::optional<Map> DocumentWrite::applyTo(const std::optional<Map> &current, const Timestamp &now) const
{
    if (m_operation == Operation::Delete)
        return std::nullopt;
    // An existing document is returned before written can replace it; a missing one falls through
    // and becomes the given data.
    if (m_operation == Operation::Create && current)
        return current;
    // This check also protects written, which dereferences current for an update without testing
    // it.
    if (m_operation == Operation::Update && !current)
        throw StoreError::notFound(QStringLiteral("No document to update: %1").arg(m_path.toString()));
    Map result = written(current);
    for (const FieldTransform &transform : m_transforms)
        transform.applyTo(result, now);
    return result;
}

Map DocumentWrite::written(const std::optional<Map> &current) const
{
    switch (m_operation) {
    case Operation::Replace:
    case Operation::Create:
        return m_data;
    case Operation::Merge: {
        // A missing document counts as an empty map, so a merge creates it where an update would
        // fail.
        Map result = current.value_or(Map());
        mergeInto(result, m_data);
        return result;
    }
    case Operation::Update: {
        Map result = *current;
        for (const auto &[field, value] : m_updates)
            field.assign(result, value);
        return result;
    }
    // applyTo has already returned for a delete, so this case only completes the switch.
    case Operation::Delete:
        break;
    }
    return {};
}

} // namespace quorvel::store
