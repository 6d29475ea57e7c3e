/*
 * Replays the step from the old query result to the new one on a working copy, so that each index
 * is read off the list as it stands at that moment. Lookups by id tell which documents left, came
 * or stayed. The three loops share the one tracker, so their order decides the indexes.
 */
#include "SnapshotDiff.h"

#include <QHash>

#include <algorithm>

namespace quorvel::store {

namespace {

// The result as it stands while changes are applied one by one.
class ResultTracker
{
public:
    ResultTracker(const Query &query, std::vector<DocumentSnapshot> documents)
        : m_query(query)
        , m_documents(std::move(documents))
    {
    }

    // The id must be in the list, as erasing end() is undefined.
    int remove(const QString &id)
    {
        const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                     [&](const DocumentSnapshot &document) { return document.id() == id; });
        const int index = int(it - m_documents.begin());
        m_documents.erase(it);
        return index;
    }

    // The binary search needs the list sorted in the query's order; each insertion keeps it so.
    int insert(const DocumentSnapshot &document)
    {
        const auto it = std::lower_bound(m_documents.begin(), m_documents.end(), document,
                                         [this](const DocumentSnapshot &a, const DocumentSnapshot &b) {
                                             return m_query.compare(a.id(), a.data(), b.id(), b.data()) < 0;
                                         });
        const int index = int(it - m_documents.begin());
        m_documents.insert(it, document);
        return index;
    }

private:
    const Query &m_query;
    std::vector<DocumentSnapshot> m_documents;
};

// The pointers lead into the given vector, which must outlive the index unchanged.
QHash<QString, const DocumentSnapshot *> byId(const std::vector<DocumentSnapshot> &documents)
{
    QHash<QString, const DocumentSnapshot *> index;
    for (const DocumentSnapshot &document : documents)
        index.insert(document.id(), &document);
    return index;
}

} // namespace

std::vector<DocumentChange> SnapshotDiff::changes(const Query &query, const std::vector<DocumentSnapshot> &before,
                                                  const std::vector<DocumentSnapshot> &after)
{
    const auto beforeById = byId(before);
    const auto afterById = byId(after);
    ResultTracker tracker(query, before);
    std::vector<DocumentChange> changes;
    for (const DocumentSnapshot &document : before) {
        // From a, b, c to b alone, a goes at 0, then c at 1, not 2.
        if (!afterById.contains(document.id()))
            changes.emplace_back(DocumentChange::Type::Removed, document, tracker.remove(document.id()), -1);
    }
    for (const DocumentSnapshot &document : after) {
        if (!beforeById.contains(document.id()))
            changes.emplace_back(DocumentChange::Type::Added, document, -1, tracker.insert(document));
    }
    for (const DocumentSnapshot &document : after) {
        const DocumentSnapshot *previous = beforeById.value(document.id());
        if (previous && !previous->hasSameContent(document)) {
            // A statement of its own, since insert() must not meet the old copy and argument order
            // is unspecified: in a, b, c, an a that now sorts last moves from 0 to 2.
            const int oldIndex = tracker.remove(document.id());
            changes.emplace_back(DocumentChange::Type::Modified, document, oldIndex, tracker.insert(document));
        }
    }
    return changes;
}

} // namespace quorvel::store
