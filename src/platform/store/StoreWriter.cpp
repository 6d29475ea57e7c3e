/*
 * Commits a batch of document writes in one transaction. It works out the final state of each
 * touched document in memory, then checks the access rules for all of them, and only then changes
 * the database, so a refused document stops the batch before anything is written.
 */
#include "StoreWriter.h"

#include <map>
#include <optional>

namespace quorvel::store {

namespace {

struct DocumentStates
{
    std::optional<Map> before;
    std::optional<Map> after;
};

const Map *pointerTo(const std::optional<Map> &document)
{
    return document ? &*document : nullptr;
}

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
                // Both states start as the stored document. A second write to the same path builds
                // on the first one's result, while `before` stays as stored; the rules see one
                // combined change.
                it = touched.emplace(write.path(), DocumentStates{stored, stored}).first;
            }
            it->second.after = write.applyTo(it->second.after, now);
        }
        std::vector<DocumentPath> paths;
        for (const auto &[path, states] : touched) {
            access.checkWrite(path, pointerTo(states.before), pointerTo(states.after));
            paths.push_back(path);
        }
        for (const auto &[path, states] : touched) {
            // No final state means deletion, even when the batch itself created the document.
            if (states.after)
                database.writeDocument(path, *states.after);
            else
                database.deleteDocument(path);
        }
        return paths;
    });
}

} // namespace quorvel::store
