#pragma once

#include "StoreInternals.h"

#include "StoreBackend.h"
#include "StoreDatabase.h"

#include <memory>
#include <optional>

namespace quorvel::store {

// The embedded backend: the documents in one SQLite file (see StoreDatabase),
// opened on first use; a failed open is thrown and tried again by the next call.
// Commits by other connections show in the file's data version.
class SqliteBackend final : public StoreBackend
{
public:
    SqliteBackend(QString databasePath, std::chrono::milliseconds busyTimeout);

    DocumentSnapshot document(const QString &path, const AccessContext &access) override;
    std::vector<DocumentSnapshot> query(const Query &query, const AccessContext &access) override;
    std::vector<DocumentPath> documentTree(const QString &path, const AccessContext &access) override;
    std::vector<DocumentPath> commit(const std::vector<DocumentWrite> &writes, const AccessContext &access,
                                     const Timestamp &now) override;

    void startWatching() override;
    void stopWatching() override;
    // Everything, when another connection committed: the file says no more.
    ForeignChanges foreignChanges() override;
    std::chrono::milliseconds pollInterval() const override { return std::chrono::milliseconds(200); }

private:
    StoreDatabase &database();

    const QString m_databasePath;
    const std::chrono::milliseconds m_busyTimeout;
    std::unique_ptr<StoreDatabase> m_database;
    std::optional<int64_t> m_seenDataVersion;
};

} // namespace quorvel::store
