#pragma once

#include "StoreInternals.h"

#include "platform/store/CollectionPath.h"
#include "platform/store/DocumentPath.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/Value.h"

#include <QHash>

#include <memory>
#include <optional>
#include <type_traits>

namespace quorvel::store {

// The SQLite side of the document store, used only on the store's worker
// thread. Its tables (all named store_*) hold the collections, the documents
// (CBOR, see DocumentCodec) and the field index (see IndexEncoder). Other
// layers may keep their own tables in the same file; nothing here reads them.
class StoreDatabase
{
public:
    // Creates the folder and the file when missing, makes them owner-only
    // (see OwnerOnlyFiles; SQLite gives its -wal and -shm files the mode of
    // the database file), turns on WAL and creates the tables. Throws an
    // AppError when the file cannot be opened.
    //
    // Every connection of the program to a store file (the store's worker,
    // the accounts' StoreFile) is opened here, one at a time, so that the
    // file is only ever created outside SQLite while no connection has it
    // open: closing a descriptor of the file would drop the locks SQLite
    // holds on it, and another program that opens and closes the file would
    // then take itself for its last user and delete the write-ahead log.
    explicit StoreDatabase(const QString &path,
                           std::chrono::milliseconds busyTimeout = SqliteConnection::defaultBusyTimeout);

    SqliteConnection &connection() { return *m_connection; }

    // Runs `work` in one transaction and commits; rolls back when it throws.
    // A write transaction takes the file's write lock at once, so the reads
    // it makes stay true until its commit.
    template<typename Work>
    auto readTransaction(Work work)
    {
        return transaction("BEGIN", work);
    }
    template<typename Work>
    auto writeTransaction(Work work)
    {
        return transaction("BEGIN IMMEDIATE", work);
    }

    // The id of a collection that holds or held documents.
    std::optional<int64_t> collectionId(const CollectionPath &collection);

    // Throws the data-loss error naming the path when the document is damaged.
    std::optional<Map> readDocument(const DocumentPath &path);
    // The stored (encoded) document, for a query that knows the collection id.
    std::optional<QByteArray> storedDocument(int64_t collectionId, const QString &documentId);
    // Stores the document and replaces its index entries.
    void writeDocument(const DocumentPath &path, const Map &data);
    void deleteDocument(const DocumentPath &path);

    // Changes whenever another connection (this process or another) commits.
    int64_t dataVersion();

private:
    template<typename Work>
    auto transaction(const char *begin, Work &work);
    void rollback();
    int64_t ensureCollectionId(const CollectionPath &collection);
    void createTables();

    std::unique_ptr<SqliteConnection> m_connection;
    // Collection ids never change once committed; cleared on rollback so an
    // id of a rolled-back insert is never reused.
    QHash<QString, int64_t> m_collectionIds;
};

template<typename Work>
auto StoreDatabase::transaction(const char *begin, Work &work)
{
    m_connection->execute(begin);
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            m_connection->execute("COMMIT");
        } else {
            auto result = work();
            m_connection->execute("COMMIT");
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}

} // namespace quorvel::store
