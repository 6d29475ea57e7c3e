/*
 * Applies a list of writes as one commit. The writes are first folded in memory into a before and
 * an after state for each touched document; sizes and rules are then checked against those states,
 * and the database is changed last. Everything runs in one write transaction, so the stored states
 * read at the start still hold at the end, and an error thrown at any step rolls the commit back.
 */
#include "StoreWriter.h"

#include "StoreReader.h"

#include "platform/store/StoreError.h"

#include <map>
#include <optional>

namespace quorvel::store {

namespace {

// An empty optional means the document does not exist in that state: empty before is a creation,
// empty after a deletion.
struct DocumentStates
{
    std::optional<Map> before;
    std::optional<Map> after;
};

// As the server says it (quorvel.commit).
QString tooLargeDocument(const DocumentPath &path)
{
    return QStringLiteral("The document %1 holds more than 1 MiB, the most a document may hold").arg(path.toString());
}

const Map *pointerTo(const std::optional<Map> &document)
{
    return document ? &*document : nullptr;
}

// The documents a rule consults during a commit: those the commit touches in
// their states before and after it, all others as stored (read once).
class CommitDocuments final : public DocumentLookup
{
public:
    CommitDocuments(StoreDatabase &database, const std::map<DocumentPath, DocumentStates> &touched)
        : m_database(database)
        , m_touched(touched)
    {
    }

    std::optional<Map> before(const DocumentPath &path) const override
    {
        const auto it = m_touched.find(path);
        // A touched document that is missing is returned as empty, with no fall back to the stored
        // one; otherwise a rule would still see a document this commit deletes.
        return it != m_touched.end() ? it->second.before : stored(path);
    }
    std::optional<Map> after(const DocumentPath &path) const override
    {
        const auto it = m_touched.find(path);
        return it != m_touched.end() ? it->second.after : stored(path);
    }
    // The rules are checked before any write of the commit is applied, so
    // the database still holds every document as it was before the commit.
    std::vector<DocumentSnapshot> queryBefore(const Query &query) const override
    {
        return StoreReader::queryInTransaction(m_database, query, AccessContext());
    }

private:
    // The returned reference stays valid while more documents are added, since std::map does not
    // move its elements. Missing documents are remembered as well.
    const std::optional<Map> &stored(const DocumentPath &path) const
    {
        auto it = m_untouched.find(path);
        if (it == m_untouched.end())
            it = m_untouched.emplace(path, m_database.readDocument(path)).first;
        return it->second;
    }

    StoreDatabase &m_database;
    const std::map<DocumentPath, DocumentStates> &m_touched;
    mutable std::map<DocumentPath, std::optional<Map>> m_untouched;
};

} // namespace

std::vector<DocumentPath> StoreWriter::commit(StoreDatabase &database, const std::vector<DocumentWrite> &writes,
                                              const AccessContext &access, const Timestamp &now)
{
    return database.writeTransaction([&] {
        std::map<DocumentPath, DocumentStates> touched;
        for (const DocumentWrite &write : writes) {
            auto it = touched.find(write.path());
            if (it == touched.end()) {
                std::optional<Map> stored = database.readDocument(write.path());
                // The first write to a path seeds both states with the stored document; later ones
                // build on `after` alone. Creating a missing document and then updating it leaves
                // `before` empty and `after` with both changes.
                it = touched.emplace(write.path(), DocumentStates{stored, stored}).first;
            }
            it->second.after = write.applyTo(it->second.after, now);
        }
        // Measures the final states only, so a document that is too large midway but shrunk or
        // deleted by a later write passes, as does one exactly at the limit.
        for (const auto &[path, states] : touched) {
            if (states.after && Value::storedSize(*states.after) > Value::mostDocumentBytes)
                throw StoreError::invalidArgument(tooLargeDocument(path));
        }
        const CommitDocuments documents(database, touched);
        std::vector<DocumentPath> paths;
        // Each path comes up once, in the map's order and not that of the writes. All checks
        // finish before the first write below, which queryBefore depends on.
        for (const auto &[path, states] : touched) {
            access.checkWrite(path, pointerTo(states.before), pointerTo(states.after), documents);
            paths.push_back(path);
        }
        for (const auto &[path, states] : touched) {
            if (states.after)
                database.writeDocument(path, *states.after);
            else
                database.deleteDocument(path);
        }
        return paths;
    });
}

} // namespace quorvel::store
