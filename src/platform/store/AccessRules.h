#pragma once

#include "DocumentPath.h"
#include "DocumentSnapshot.h"
#include "Query.h"
#include "Value.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel::store {

// Other documents a rule may consult while it decides, such as the chat room
// whose participants may write a message. They are read inside the same
// transaction as the operation being checked, without rules of their own.
class DocumentLookup
{
public:
    virtual ~DocumentLookup() = default;

    // The document as stored before the operation (nullopt: absent).
    virtual std::optional<Map> before(const DocumentPath &path) const = 0;
    // The document as it stands once the operation is applied: for a commit,
    // after all of its writes; for a read, as stored.
    virtual std::optional<Map> after(const DocumentPath &path) const = 0;
    // The documents `query` finds as stored before the operation (a commit's
    // own writes are not seen), in query order and without rules of their
    // own: for questions no single path answers, such as whether two users
    // share a chat room. Throws the query's invalid-argument error.
    virtual std::vector<DocumentSnapshot> queryBefore(const Query &query) const = 0;
};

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
    virtual bool canRead(const DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                         const DocumentLookup &documents) const = 0;
    // Whether a query or listener includes the document: a collection whose
    // documents are read one known path at a time (a directory looked up by
    // key) is never listed. By default, what can be read can be listed.
    virtual bool canList(const DocumentPath &path, const Map *data, const std::optional<QString> &uid,
                         const DocumentLookup &documents) const
    {
        return canRead(path, data, uid, documents);
    }
    // `before` and `after` are the document before and after the whole
    // commit (nullptr: absent; a delete has no `after`).
    virtual bool canWrite(const DocumentPath &path, const Map *before, const Map *after,
                          const std::optional<QString> &uid, const DocumentLookup &documents) const = 0;
};

} // namespace quorvel::store
