#pragma once

#include "DocumentPath.h"
#include "Value.h"

#include <QString>

#include <optional>

namespace quorvel::store {

// Who may read and write which document, decided for the signed-in uid
// (nullopt while nobody is signed in). The store asks on every read and write:
// a denied single read or write fails with the permission error; queries and
// listeners simply leave out documents the caller may not read.
//
// Rules run on the store's worker thread, possibly while the main thread runs
// other code: an implementation must be thread-safe and must only look at its
// arguments (and its own immutable state).
class AccessRules
{
public:
    virtual ~AccessRules() = default;

    // `data` is nullptr when the document does not exist.
    virtual bool canRead(const DocumentPath &path, const Map *data, const std::optional<QString> &uid) const = 0;
    // `before` and `after` are the document before and after the whole
    // commit (nullptr: absent; a delete has no `after`).
    virtual bool canWrite(const DocumentPath &path, const Map *before, const Map *after,
                          const std::optional<QString> &uid) const = 0;
};

} // namespace quorvel::store
