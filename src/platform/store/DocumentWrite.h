#pragma once

#include "DocumentPath.h"
#include "FieldPath.h"
#include "FieldTransform.h"
#include "Timestamp.h"
#include "Value.h"

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::store {

enum class SetMode {
    Replace, // the document becomes exactly the given data
    Merge,   // maps merge deeply into the stored document; other values replace
};

// One write of a commit: set (replace or merge), update or delete of one
// document, with its field transforms. Built on the main thread (where the
// path, the field paths and the transforms are checked) and applied on the
// store's worker inside the commit's transaction.
class DocumentWrite
{
public:
    // Each throws an AppError (invalid argument) for a bad path, update field
    // path or transform.
    static DocumentWrite set(const QString &path, Map data, SetMode mode, std::vector<FieldTransform> transforms);
    // Update keys are dotted field paths ("a.b" changes only "b" inside "a").
    static DocumentWrite update(const QString &path, const Map &fields, std::vector<FieldTransform> transforms);
    static DocumentWrite remove(const QString &path);
    // Writes `data` only where no document exists; an existing one stays
    // exactly as it is.
    static DocumentWrite create(const QString &path, Map data);

    const DocumentPath &path() const { return m_path; }

    enum class Operation { Replace, Merge, Update, Delete, Create };
    // What a backend that applies writes itself (the server) is handed.
    Operation operation() const { return m_operation; }
    const Map &data() const { return m_data; }
    const std::vector<std::pair<FieldPath, Value>> &updates() const { return m_updates; }
    const std::vector<FieldTransform> &transforms() const { return m_transforms; }

    // The document after this write (nullopt: deleted). Throws an AppError
    // (not found) for an update of a missing document.
    std::optional<Map> applyTo(const std::optional<Map> &current, const Timestamp &now) const;

private:
    DocumentWrite(Operation operation, const QString &path, std::vector<FieldTransform> transforms);
    Map written(const std::optional<Map> &current) const;

    Operation m_operation;
    DocumentPath m_path;
    Map m_data;
    std::vector<std::pair<FieldPath, Value>> m_updates;
    std::vector<FieldTransform> m_transforms;
};

} // namespace quorvel::store
