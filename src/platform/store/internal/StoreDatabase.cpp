#include "StoreDatabase.h"

#include "DocumentCodec.h"
#include "IndexEncoder.h"

#include "platform/store/StoreError.h"
#include "platform/system/AppError.h"
#include "platform/system/OwnerOnlyFiles.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace quorvel::store {

namespace {

// The file and its folder, made owner-only before SQLite opens the file;
// the file SQLite is to open: the user's own link at the place is followed
// to the file it names, where SQLite then keeps its journal too.
QString makeOwnerOnly(const QString &path)
{
    const auto cannotOpen = [&path] {
        return StoreError::unavailable(QStringLiteral("The document store cannot open its database %1: %2")
                                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    };
    if (!OwnerOnlyFiles::makeFolder(QFileInfo(path).absolutePath()))
        throw cannotOpen();
    QString place;
    try {
        place = OwnerOnlyFiles::placeOf(path);
    } catch (const AppError &error) {
        throw StoreError::unavailable(QStringLiteral("The document store cannot open its database: ")
                                      + error.description());
    }
    if (!OwnerOnlyFiles::makeFile(place))
        throw cannotOpen();
    // Left by an earlier version that did not narrow them.
    for (const char *suffix : {"-wal", "-shm"}) {
        if (!OwnerOnlyFiles::narrowFile(place + QLatin1String(suffix)))
            throw cannotOpen();
    }
    return place;
}

// makeFile opens only a file it creates; one opener at a time keeps another
// thread's SQLite from opening that new file before makeFile has closed it.
std::unique_ptr<SqliteConnection> openOwnerOnly(const QString &path, std::chrono::milliseconds busyTimeout)
{
    static std::mutex opening;
    const std::lock_guard lock(opening);
    return std::make_unique<SqliteConnection>(makeOwnerOnly(path), busyTimeout);
}

} // namespace

StoreDatabase::StoreDatabase(const QString &path, std::chrono::milliseconds busyTimeout)
    : m_connection(openOwnerOnly(path, busyTimeout))
{
    m_connection->execute("PRAGMA journal_mode = WAL");
    // With WAL, NORMAL loses nothing when the application crashes; only a
    // power cut may undo the last commits, never corrupt the file.
    m_connection->execute("PRAGMA synchronous = NORMAL");
    // Reads through a memory map and a larger page cache: a query reads its
    // candidates from pages spread over the whole file.
    m_connection->execute("PRAGMA mmap_size = 268435456");
    m_connection->execute("PRAGMA cache_size = -16384");
    writeTransaction([this] { createTables(); });
}

void StoreDatabase::createTables()
{
    m_connection->execute(R"sql(
        CREATE TABLE IF NOT EXISTS store_collections (
            collection_id INTEGER PRIMARY KEY,
            path TEXT NOT NULL UNIQUE);
        CREATE TABLE IF NOT EXISTS store_documents (
            collection_id INTEGER NOT NULL,
            document_id TEXT NOT NULL,
            data BLOB NOT NULL,
            PRIMARY KEY (collection_id, document_id));
        CREATE TABLE IF NOT EXISTS store_field_index (
            collection_id INTEGER NOT NULL,
            field TEXT NOT NULL,
            kind INTEGER NOT NULL,
            key BLOB NOT NULL,
            document_id TEXT NOT NULL,
            PRIMARY KEY (collection_id, field, kind, key, document_id)) WITHOUT ROWID;
        CREATE INDEX IF NOT EXISTS store_field_index_by_document
            ON store_field_index (collection_id, document_id, field, kind);
    )sql");
}

void StoreDatabase::rollback()
{
    m_collectionIds.clear();
    try {
        m_connection->execute("ROLLBACK");
    } catch (const AppError &) {
        // SQLite may already have rolled back (for example after a full disk);
        // the original error is the one to report.
    }
}

std::optional<int64_t> StoreDatabase::collectionId(const CollectionPath &collection)
{
    const auto known = m_collectionIds.constFind(collection.toString());
    if (known != m_collectionIds.constEnd())
        return *known;
    auto select = m_connection->cached(QStringLiteral("SELECT collection_id FROM store_collections WHERE path = ?1"));
    select->bind(1, collection.toString());
    if (!select->step())
        return std::nullopt;
    const int64_t id = select->columnInteger(0);
    m_collectionIds.insert(collection.toString(), id);
    return id;
}

int64_t StoreDatabase::ensureCollectionId(const CollectionPath &collection)
{
    if (const auto id = collectionId(collection))
        return *id;
    auto insert = m_connection->cached(QStringLiteral("INSERT INTO store_collections (path) VALUES (?1)"));
    insert->bind(1, collection.toString()).run();
    return *collectionId(collection);
}

std::optional<Map> StoreDatabase::readDocument(const DocumentPath &path)
{
    const auto collection = collectionId(path.collection());
    const auto stored = collection ? storedDocument(*collection, path.documentId()) : std::nullopt;
    return stored ? std::optional<Map>(DocumentCodec::decode(*stored, path)) : std::nullopt;
}

std::optional<QByteArray> StoreDatabase::storedDocument(int64_t collectionId, const QString &documentId)
{
    auto select = m_connection->cached(
        QStringLiteral("SELECT data FROM store_documents WHERE collection_id = ?1 AND document_id = ?2"));
    select->bind(1, collectionId).bind(2, documentId);
    if (!select->step())
        return std::nullopt;
    return select->columnBlob(0);
}

void StoreDatabase::writeDocument(const DocumentPath &path, const Map &data)
{
    deleteDocument(path);
    const int64_t collection = ensureCollectionId(path.collection());
    auto insert = m_connection->cached(
        QStringLiteral("INSERT INTO store_documents (collection_id, document_id, data) VALUES (?1, ?2, ?3)"));
    insert->bind(1, collection).bind(2, path.documentId()).bind(3, DocumentCodec::encode(data)).run();

    auto index = m_connection->cached(
        QStringLiteral("INSERT OR IGNORE INTO store_field_index (collection_id, field, kind, key, document_id)"
                       " VALUES (?1, ?2, ?3, ?4, ?5)"));
    for (const IndexEncoder::Entry &entry : IndexEncoder::entries(data)) {
        index->reset();
        index->bind(1, collection).bind(2, entry.field).bind(3, int64_t(entry.kind)).bind(4, entry.key);
        index->bind(5, path.documentId()).run();
    }
}

void StoreDatabase::deleteDocument(const DocumentPath &path)
{
    const auto collection = collectionId(path.collection());
    if (!collection)
        return;
    auto removeDocument = m_connection->cached(
        QStringLiteral("DELETE FROM store_documents WHERE collection_id = ?1 AND document_id = ?2"));
    removeDocument->bind(1, *collection).bind(2, path.documentId()).run();
    auto removeEntries = m_connection->cached(
        QStringLiteral("DELETE FROM store_field_index WHERE collection_id = ?1 AND document_id = ?2"));
    removeEntries->bind(1, *collection).bind(2, path.documentId()).run();
}

int64_t StoreDatabase::dataVersion()
{
    auto pragma = m_connection->cached(QStringLiteral("PRAGMA data_version"));
    pragma->step();
    return pragma->columnInteger(0);
}

} // namespace quorvel::store
