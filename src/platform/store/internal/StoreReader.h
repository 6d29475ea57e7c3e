#pragma once

#include "StoreInternals.h"

#include "StoreDatabase.h"

#include "platform/store/AccessContext.h"
#include "platform/store/DocumentSnapshot.h"
#include "platform/store/Query.h"

#include <vector>

namespace quorvel::store {

// The reads of the store, run on its worker.
class StoreReader
{
public:
    // One document (existing or not). Throws the permission error when the
    // rules deny reading it, an AppError (invalid argument) for a bad path.
    static DocumentSnapshot document(StoreDatabase &database, const QString &path, const AccessContext &access);

    // Reads the candidates the planner chose, keeps those that match every
    // filter and that the rules let the caller read, sorts them in query order
    // and applies the limit. The rules act like row-level security:
    // unreadable documents are left out, never an error; so are damaged ones. Throws the query's
    // building error, or an AppError from the database.
    static std::vector<DocumentSnapshot> query(StoreDatabase &database, const Query &query,
                                               const AccessContext &access);
    // The same, inside a transaction the caller already holds (as the rules'
    // look-ups do while a read or a commit is checked).
    static std::vector<DocumentSnapshot> queryInTransaction(StoreDatabase &database, const Query &query,
                                                            const AccessContext &access);

    // The paths of the document at `path`, when stored, and of every stored
    // document in the collections nested below it, in path order; those the
    // rules keep from the caller, and damaged ones, are left out.
    static std::vector<DocumentPath> documentTree(StoreDatabase &database, const QString &path,
                                                  const AccessContext &access);

    // The path of a document a query or tree read found stored under
    // `collection` and `documentId`. One stored past the path checks (by an
    // older version, or by hand) is damaged: the data-loss error naming it,
    // which skipDamaged leaves out of the read.
    static DocumentPath storedPath(const QString &collection, const QString &documentId);

    // A query or tree read leaves out a damaged document (see
    // DocumentCodec), so one bad document does not hide all the others: this
    // logs its path, never its content. Rethrows any other error.
    static void skipDamaged(const AppError &error);
};

} // namespace quorvel::store
