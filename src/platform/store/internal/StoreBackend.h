#pragma once

#include "StoreInternals.h"

#include "ForeignChanges.h"

#include "platform/store/AccessContext.h"
#include "platform/store/DocumentPath.h"
#include "platform/store/DocumentSnapshot.h"
#include "platform/store/DocumentWrite.h"
#include "platform/store/Query.h"
#include "platform/store/Timestamp.h"

#include <chrono>
#include <vector>

namespace quorvel::store {

// Where the store's documents live: what the store's worker asks of it, one
// call at a time on the worker's thread. The embedded backend keeps them in
// a SQLite file; the server backend on a shared PostgreSQL server. Failures
// are AppErrors of the store's domain (codes in StoreError).
class StoreBackend
{
public:
    virtual ~StoreBackend() = default;

    // One document (existing or not); the permission error when the caller
    // may not read it.
    virtual DocumentSnapshot document(const QString &path, const AccessContext &access) = 0;
    // The documents the query finds that the caller may read (others are
    // left out, never an error), in query order, cut to its limit.
    virtual std::vector<DocumentSnapshot> query(const Query &query, const AccessContext &access) = 0;
    // The paths of the document at `path`, when stored, and of every document
    // in the collections nested below it that the caller may read, in path order.
    virtual std::vector<DocumentPath> documentTree(const QString &path, const AccessContext &access) = 0;
    // Applies the writes, transforms included, all or nothing; returns the
    // touched documents. Throws the permission error when any is denied.
    virtual std::vector<DocumentPath> commit(const std::vector<DocumentWrite> &writes, const AccessContext &access,
                                             const Timestamp &now) = 0;

    // Watching for commits made by other connections: startWatching() sets
    // the baseline; foreignChanges() says what came since the last call (or
    // the baseline): nothing, the documents named, or everything when the
    // backend cannot tell. Both throw an AppError when the backend is not
    // reachable; the worker tries again at its next poll.
    virtual void startWatching() = 0;
    virtual void stopWatching() = 0;
    virtual ForeignChanges foreignChanges() = 0;
    // How often the worker asks foreignChanges() while watching.
    virtual std::chrono::milliseconds pollInterval() const = 0;
    // How long (real time) since the backend last had an answer from where
    // its documents live, when that is elsewhere; zero when it never had
    // one or cannot tell. A read that fails counts its wait from then.
    virtual std::chrono::milliseconds unheardFor() const { return std::chrono::milliseconds(0); }
};

} // namespace quorvel::store
