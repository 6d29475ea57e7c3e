// Creating, saving and deleting groups.

#include "TaskManager.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"

namespace quorvel {

bool TaskManager::canChange(const JobTask &task) const
{
    // The id is optional, so callers may dereference it only after this check has passed.
    return task.id && task.userId == m_uid;
}

QCoro::Task<> TaskManager::addTask(JobTask task)
{
    const QString uid = m_uid;
    const QString id = store::DocumentStore::generateDocumentId();
    // Both are set before encode, so the stored fields carry the new id and this account.
    task.id = id;
    task.userId = uid;
    const QString path = StorePaths::task(uid, id);
    store::Map data = task.encode();
    // Awaited, so that a refused write reaches the caller instead of a group
    // that silently never appears.
    auto writing = m_store.setDocument(path, std::move(data));
    co_await std::move(writing);
}

QCoro::Task<> TaskManager::updateTask(JobTask task)
{
    const QString uid = m_uid;
    if (!canChange(task))
        co_return;
    const QString path = StorePaths::task(uid, *task.id);
    store::Map data = task.encode();
    auto writing = m_store.setDocument(path, std::move(data));
    co_await std::move(writing);
}

QCoro::Task<> TaskManager::deleteTask(JobTask task)
{
    // After the query below resumes, only locals are used (uid, taskId, batch), so the deletion
    // does not depend on the manager still being there.
    const QString uid = m_uid;
    if (!canChange(task))
        co_return;
    const QString taskId = *task.id;
    store::DocumentStore &store = m_store;
    store::WriteBatch batch = store.batch();
    // Only queued: if the query below throws, nothing is committed and the group stays along with
    // its references.
    batch.deleteDocument(StorePaths::task(uid, taskId));

    const store::Query containing =
        store::Query(StorePaths::terms(uid)).whereArrayContains(QStringLiteral("taskIds"), taskId);
    auto querying = store.getDocuments(containing);
    const store::QuerySnapshot terms = co_await std::move(querying);
    for (const store::DocumentSnapshot &term : terms.documents()) {
        std::vector<store::FieldTransform> removal{
            store::FieldTransform::arrayRemove(QStringLiteral("taskIds"), store::Array{taskId})};
        // The empty map leaves the term's other fields alone; the transform takes out just this
        // id, so taskIds of "a", "b" becomes "b" when "a" is deleted. With no matching term the
        // batch holds the group's deletion alone.
        batch.updateDocument(StorePaths::term(uid, term.id()), store::Map(), std::move(removal));
    }
    auto committing = batch.commit();
    co_await std::move(committing);
}

} // namespace quorvel
