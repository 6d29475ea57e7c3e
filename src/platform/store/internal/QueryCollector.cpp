#include "QueryCollector.h"

#include "StoreReader.h"

#include <algorithm>

namespace quorvel::store {

QueryCollector::QueryCollector(const Query &query, const AccessContext &access, const DocumentLookup &documents,
                               const QueryPlan &plan)
    : m_query(query)
    , m_access(access)
    , m_documents(documents)
    , m_stopsAtLimit(plan.stopsAtLimit)
{
}

bool QueryCollector::hasEnough(const QByteArray &sortKey) const
{
    return m_lastNeededKey && sortKey != *m_lastNeededKey;
}

void QueryCollector::offer(const QString &documentId, const Decoder &decode, const QByteArray &sortKey)
{
    try {
        // Named and decoded before the rules see it: a damaged document (one
        // stored under an id that is no path segment included), or one a
        // rule looks up, is left out of every caller's result, not fatal to it.
        DocumentPath path = StoreReader::storedPath(m_query.collection().toString(), documentId);
        Map data = decode(path);
        if (!m_query.matches(documentId, data) || !m_access.allowsListing(path, &data, m_documents))
            return;
        m_accepted.emplace_back(std::move(path), std::move(data));
    } catch (const AppError &error) {
        StoreReader::skipDamaged(error);
        return;
    }
    if (m_stopsAtLimit && !m_lastNeededKey && int(m_accepted.size()) == *m_query.limitCount())
        m_lastNeededKey = sortKey;
}

std::vector<DocumentSnapshot> QueryCollector::finish()
{
    std::stable_sort(m_accepted.begin(), m_accepted.end(), [this](const auto &a, const auto &b) {
        return m_query.compare(a.id(), a.data(), b.id(), b.data()) < 0;
    });
    if (const auto limit = m_query.limitCount(); limit && int(m_accepted.size()) > *limit)
        m_accepted.erase(m_accepted.begin() + *limit, m_accepted.end());
    return std::move(m_accepted);
}

} // namespace quorvel::store
