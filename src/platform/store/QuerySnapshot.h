#pragma once

#include "DocumentChange.h"
#include "DocumentSnapshot.h"
#include "SnapshotMetadata.h"

#include <vector>

namespace quorvel::store {

// The result of a query, in query order, with the changes since the previous
// delivery (for a one-shot read and a listener's first delivery: every
// document as added).
class QuerySnapshot
{
public:
    QuerySnapshot() = default;
    QuerySnapshot(std::vector<DocumentSnapshot> documents, std::vector<DocumentChange> changes,
                  SnapshotMetadata metadata);
    // A snapshot whose changes list every document as added.
    static QuerySnapshot allAdded(std::vector<DocumentSnapshot> documents, SnapshotMetadata metadata);

    const std::vector<DocumentSnapshot> &documents() const { return m_documents; }
    const std::vector<DocumentChange> &documentChanges() const { return m_changes; }
    const SnapshotMetadata &metadata() const { return m_metadata; }
    int size() const { return int(m_documents.size()); }
    bool isEmpty() const { return m_documents.empty(); }

private:
    std::vector<DocumentSnapshot> m_documents;
    std::vector<DocumentChange> m_changes;
    SnapshotMetadata m_metadata;
};

} // namespace quorvel::store
