/*
 * Forwards to one owned StoreDatabase, so statements, transactions and document writes share the
 * same connection.
 */
#include "StoreFile.h"

#include "internal/StoreDatabase.h"

namespace quorvel::store {

StoreFile::StoreFile(const QString &path)
    : m_database(std::make_unique<StoreDatabase>(path))
{
}

// Defined here because unique_ptr needs the complete StoreDatabase to delete it.
StoreFile::~StoreFile() = default;

SqliteConnection &StoreFile::connection()
{
    return m_database->connection();
}

void StoreFile::writeTransaction(const std::function<void()> &work)
{
    m_database->writeTransaction(work);
}

void StoreFile::setDocument(const DocumentPath &path, const Map &data)
{
    m_database->writeDocument(path, data);
}

} // namespace quorvel::store
