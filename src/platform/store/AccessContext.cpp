/*
 * Puts each question to the rules together with the uid held here. The allows methods return the
 * answer, while the check methods turn a refusal into a thrown permission error.
 */
#include "AccessContext.h"

#include "StoreError.h"

namespace quorvel::store {

AccessContext::AccessContext(std::shared_ptr<const AccessRules> rules, std::optional<QString> uid)
    : m_rules(std::move(rules))
    , m_uid(std::move(uid))
{
}

bool AccessContext::allowsRead(const DocumentPath &path, const Map *data, const DocumentLookup &documents) const
{
    // The null test has to come first: || then stops before the missing rules are used.
    return !m_rules || m_rules->canRead(path, data, m_uid, documents);
}

bool AccessContext::allowsListing(const DocumentPath &path, const Map *data, const DocumentLookup &documents) const
{
    return !m_rules || m_rules->canList(path, data, m_uid, documents);
}

void AccessContext::checkRead(const DocumentPath &path, const Map *data, const DocumentLookup &documents) const
{
    if (!allowsRead(path, data, documents))
        throw StoreError::permissionDenied();
}

void AccessContext::checkWrite(const DocumentPath &path, const Map *before, const Map *after,
                               const DocumentLookup &documents) const
{
    // Both states go to the rules in one call, so they can compare the document before and after
    // the commit.
    if (m_rules && !m_rules->canWrite(path, before, after, m_uid, documents))
        throw StoreError::permissionDenied();
}

} // namespace quorvel::store
