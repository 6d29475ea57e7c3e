/*
 * Holds a query's result and stamps the snapshot's metadata on each document, so the two agree.
 */
#include "QuerySnapshot.h"

namespace quorvel::store {

QuerySnapshot::QuerySnapshot(std::vector<DocumentSnapshot> documents, std::vector<DocumentChange> changes,
                             SnapshotMetadata metadata)
    : m_documents(std::move(documents))
    , m_changes(std::move(changes))
    , m_metadata(metadata)
{
    for (DocumentSnapshot &document : m_documents)
        document.setMetadata(metadata);
}

QuerySnapshot QuerySnapshot::allAdded(std::vector<DocumentSnapshot> documents, SnapshotMetadata metadata)
{
    std::vector<DocumentChange> changes;
    changes.reserve(documents.size());
    for (size_t i = 0; i < documents.size(); ++i) {
        // A copy, because the document goes into both lists. The constructor stamps only the
        // result list, so the change's copy is stamped here.
        DocumentSnapshot document = documents[i];
        document.setMetadata(metadata);
        // The last argument is the position in query order: three documents get 0, 1 and 2.
        changes.emplace_back(DocumentChange::Type::Added, std::move(document), -1, int(i));
    }
    return QuerySnapshot(std::move(documents), std::move(changes), metadata);
}

} // namespace quorvel::store
