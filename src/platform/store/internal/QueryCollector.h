#pragma once

#include "StoreInternals.h"

#include "QueryPlan.h"

#include "platform/store/AccessContext.h"
#include "platform/store/DocumentSnapshot.h"
#include "platform/store/Query.h"

#include <QByteArray>

#include <functional>

#include <optional>
#include <vector>

namespace quorvel::store {

// Gathers a query's result from its candidate rows: keeps the documents that
// match every filter and that the rules let the caller read, and, when the
// rows come sorted by the first sort key, tells when no later row can enter
// the result. finish() sorts in query order and applies the limit.
class QueryCollector
{
public:
    // `documents` serves the rules' look-ups.
    QueryCollector(const Query &query, const AccessContext &access, const DocumentLookup &documents,
                   const QueryPlan &plan);

    // True once enough documents were kept and `sortKey` (the next row's key)
    // differs from the key of the last one needed. Rows sharing that key (a
    // cut key may hide a different value) are still read; the final sort
    // settles their order.
    bool hasEnough(const QByteArray &sortKey) const;
    // `decode` turns the stored document into its fields, or throws the
    // data-loss error naming `path`.
    using Decoder = std::function<Map(const DocumentPath &path)>;
    void offer(const QString &documentId, const Decoder &decode, const QByteArray &sortKey);
    std::vector<DocumentSnapshot> finish();

private:
    const Query &m_query;
    const AccessContext &m_access;
    const DocumentLookup &m_documents;
    const bool m_stopsAtLimit;
    std::optional<QByteArray> m_lastNeededKey;
    std::vector<DocumentSnapshot> m_accepted;
};

} // namespace quorvel::store
