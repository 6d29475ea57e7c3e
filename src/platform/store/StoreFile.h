#pragma once

#include "DocumentPath.h"
#include "SqliteConnection.h"
#include "Value.h"

#include <functional>
#include <memory>

namespace quorvel::store {

class StoreDatabase;

// The document store's SQLite file as a layer that keeps tables of its own
// in it (the accounts) uses it: a connection of that layer's own, opened by
// the store's own opener (owner-only, WAL, the store's tables), for the layer's
// statements, and document writes inside the layer's own transactions, so
// that its rows and the documents it writes are committed together or not at
// all. Such writes skip the access rules: only trusted local layers write
// here. Listeners of a DocumentStore on the same file notice the commit like
// any other connection's. One thread at a time.
class StoreFile
{
public:
    // Opens the file, creating it and its folder when missing. Throws the
    // store's AppError when it cannot.
    explicit StoreFile(const QString &path);
    ~StoreFile();
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    SqliteConnection &connection();

    // Runs `work` holding the file's write lock and commits; rolls back and
    // rethrows when it throws.
    void writeTransaction(const std::function<void()> &work);

    // Inside writeTransaction: stores `data` as the document at `path`,
    // replacing what was there.
    void setDocument(const DocumentPath &path, const Map &data);

private:
    std::unique_ptr<StoreDatabase> m_database;
};

} // namespace quorvel::store
