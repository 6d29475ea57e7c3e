#pragma once

#include "StoreInternals.h"

#include "StoreDatabase.h"

#include "platform/store/AccessContext.h"
#include "platform/store/DocumentWrite.h"

#include <vector>

namespace quorvel::store {

// The commits of the store, run on its worker.
class StoreWriter
{
public:
    // Applies `writes` in order in one write transaction. The rules see each
    // touched document before and after the whole commit, and may consult any
    // other document in the same states. When any write
    // fails (an update of a missing document) or is denied, nothing is
    // applied and the error is thrown. Returns the touched documents.
    static std::vector<DocumentPath> commit(StoreDatabase &database, const std::vector<DocumentWrite> &writes,
                                            const AccessContext &access, const Timestamp &now);
};

} // namespace quorvel::store
