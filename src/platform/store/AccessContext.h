#pragma once

#include "AccessRules.h"

#include <memory>

namespace quorvel::store {

// The rules and the signed-in uid in force when an operation was started,
// handed with it to the worker. Without rules everything is allowed.
class AccessContext
{
public:
    AccessContext() = default;
    AccessContext(std::shared_ptr<const AccessRules> rules, std::optional<QString> uid);

    // The signed-in uid (nullopt: signed out).
    const std::optional<QString> &uid() const { return m_uid; }

    bool allowsRead(const DocumentPath &path, const Map *data, const DocumentLookup &documents) const;
    // As a query or listener result (AccessRules::canList).
    bool allowsListing(const DocumentPath &path, const Map *data, const DocumentLookup &documents) const;
    // Throw the permission error when denied.
    void checkRead(const DocumentPath &path, const Map *data, const DocumentLookup &documents) const;
    void checkWrite(const DocumentPath &path, const Map *before, const Map *after,
                    const DocumentLookup &documents) const;

private:
    std::shared_ptr<const AccessRules> m_rules;
    std::optional<QString> m_uid;
};

} // namespace quorvel::store
