/*
 * Passes reads to StoreReader and commits to StoreWriter over one shared database, and notices
 * other connections' commits by comparing SQLite's data version with the one last seen.
 */
#include "SqliteBackend.h"

#include "StoreReader.h"
#include "StoreWriter.h"

namespace quorvel::store {

SqliteBackend::SqliteBackend(QString databasePath, std::chrono::milliseconds busyTimeout)
    : m_databasePath(std::move(databasePath))
    , m_busyTimeout(busyTimeout)
{
}

StoreDatabase &SqliteBackend::database()
{
    if (!m_database)
        m_database = std::make_unique<StoreDatabase>(m_databasePath, m_busyTimeout);
    return *m_database;
}

DocumentSnapshot SqliteBackend::document(const QString &path, const AccessContext &access)
{
    return StoreReader::document(database(), path, access);
}

std::vector<DocumentSnapshot> SqliteBackend::query(const Query &query, const AccessContext &access)
{
    return StoreReader::query(database(), query, access);
}

std::vector<DocumentPath> SqliteBackend::documentTree(const QString &path, const AccessContext &access)
{
    return StoreReader::documentTree(database(), path, access);
}

std::vector<DocumentPath> SqliteBackend::commit(const std::vector<DocumentWrite> &writes, const AccessContext &access,
                                                const Timestamp &now)
{
    return StoreWriter::commit(database(), writes, access, now);
}

void SqliteBackend::startWatching()
{
    // Cleared first, so that no old baseline stays when reading the version throws; the next
    // foreignChanges() that succeeds then sets a new one and reports nothing.
    m_seenDataVersion.reset();
    m_seenDataVersion = database().dataVersion();
}

void SqliteBackend::stopWatching()
{
    m_seenDataVersion.reset();
}

ForeignChanges SqliteBackend::foreignChanges()
{
    const int64_t version = database().dataVersion();
    // Without a baseline nothing counts as changed. SQLite does not move this number for the
    // connection's own commits; going from 5 to 7 gives everything() once, and 7 again gives
    // nothing.
    const bool changed = m_seenDataVersion && version != *m_seenDataVersion;
    m_seenDataVersion = version;
    return changed ? ForeignChanges::everything() : ForeignChanges();
}

} // namespace quorvel::store
