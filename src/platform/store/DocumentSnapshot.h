#pragma once

#include "DocumentPath.h"
#include "SnapshotMetadata.h"
#include "Value.h"

#include <memory>
#include <optional>

namespace quorvel::store {

// One document as read: its path, whether it exists and its fields. Cheap to
// copy (the fields are shared, never changed).
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(DocumentPath path, std::optional<Map> data, SnapshotMetadata metadata = {});

    const DocumentPath &path() const { return m_path; }
    const QString &id() const { return m_path.documentId(); }
    bool exists() const { return m_data != nullptr; }
    // The fields; empty when the document does not exist.
    const Map &data() const;
    // The value at a dotted field path, or nullptr when absent. Throws an
    // AppError (invalid argument) for an invalid field path.
    const Value *get(const QString &fieldPath) const;

    const SnapshotMetadata &metadata() const { return m_metadata; }
    void setMetadata(SnapshotMetadata metadata) { m_metadata = metadata; }

    // Same path, existence and exactly the same fields (Value::identical).
    bool hasSameContent(const DocumentSnapshot &other) const;

private:
    DocumentPath m_path;
    std::shared_ptr<const Map> m_data;
    SnapshotMetadata m_metadata;
};

} // namespace quorvel::store
