/*
 * Holds one read result whose fields sit behind a shared pointer, a null pointer standing for a
 * missing document.
 */
#include "DocumentSnapshot.h"

#include "FieldPath.h"

namespace quorvel::store {

DocumentSnapshot::DocumentSnapshot(DocumentPath path, std::optional<Map> data, SnapshotMetadata metadata)
    : m_path(std::move(path))
    , m_data(data ? std::make_shared<const Map>(std::move(*data)) : nullptr)
    , m_metadata(metadata)
{
}

const Map &DocumentSnapshot::data() const
{
    // A reference is returned even for a missing document, so the empty map has to outlive the
    // call.
    static const Map empty;
    return m_data ? *m_data : empty;
}

const Value *DocumentSnapshot::get(const QString &fieldPath) const
{
    return FieldPath::fromDotted(fieldPath).lookup(data());
}

bool DocumentSnapshot::hasSameContent(const DocumentSnapshot &other) const
{
    if (m_path != other.m_path || exists() != other.exists())
        return false;
    // Copies share one map, so equal pointers settle the question without a deep comparison.
    return m_data == other.m_data || !exists() || Value::identical(*m_data, *other.m_data);
}

} // namespace quorvel::store
