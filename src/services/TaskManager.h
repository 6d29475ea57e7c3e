#pragma once

#include "LiveQuery.h"

#include "models/JobTask.h"
#include "models/Recording.h"
#include "models/RemoteRecording.h"
#include "models/Term.h"
#include "platform/store/Value.h"

#include <QList>
#include <QObject>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

class RecordingManager;

namespace store {
class DocumentStore;
class QuerySnapshot;
} // namespace store

// One account's groups of recordings (projects, or courses in the lecture
// edition) and terms, kept live from users/<uid>/tasks and users/<uid>/terms,
// and every change to them: creating, saving and deleting a group, and filing
// a recording, a remote recording or a study document under a group and a
// term. Owned by the account's session (AccountSession), so its lists and
// listeners end with the account. Main thread only.
//
// The lists change only through the live queries: a created, saved or
// deleted group reaches `tasks` when its commit comes back as a snapshot.
// Writes use the device's current time, never the store's server time.
class TaskManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<JobTask> tasks READ tasks NOTIFY tasksChanged)
    Q_PROPERTY(QList<Term> terms READ terms NOTIFY termsChanged)
public:
    // Installs the live queries on the groups and terms of the account `uid`
    // in `store`; filings update the library in `recordings`. Both outlive
    // the manager.
    TaskManager(QString uid, RecordingManager &recordings, store::DocumentStore &store, QObject *parent = nullptr);

    // The live queries, for their waits after errors.
    const LiveQuery &tasksQuery() const { return m_tasksQuery; }
    const LiveQuery &termsQuery() const { return m_termsQuery; }

    // Sorted by name, case-sensitively by Unicode scalar after canonical
    // normalisation ("Zoo" before "apple").
    const QList<JobTask> &tasks() const { return m_tasks; }
    // Latest start first.
    const QList<Term> &terms() const { return m_terms; }

    // Stores `task` as a new group with a new id and the user's id (the
    // caller's id and userId are ignored).
    QCoro::Task<> addTask(JobTask task);
    // Whether updateTask and deleteTask change `task`: a stored group (it
    // has an id) of the user's own.
    bool canChange(const JobTask &task) const;
    // Overwrites the stored group whole. A group without id, or not the
    // user's, is left alone without error (callers that must tell the user
    // ask canChange first).
    QCoro::Task<> updateTask(JobTask task);
    // Deletes the group and takes its id out of every term, in one commit.
    // A group without id, or not the user's, is left alone without error.
    QCoro::Task<> deleteTask(JobTask task);

    // Files a recording of this machine: on its cloud record when there is
    // one, otherwise on its chat room (found by its recordingId, created when
    // it has none). No group clears the filed group; no term keeps the filed
    // term; an empty term clears it. Then updates the listed local recording.
    QCoro::Task<> assignRecording(Recording recording, std::optional<QString> taskId, std::optional<QString> termId);
    // Files a recording known from its chat room, on that room; fails when
    // the room no longer exists.
    QCoro::Task<> assignChatRoom(RemoteRecording recording, std::optional<QString> taskId,
                                 std::optional<QString> termId);
    // Files a study document's chat room ("taskId", clearing an earlier
    // "courseId"; "termId"); no group or no term clears it. Then refreshes
    // the library.
    QCoro::Task<> updateDocumentMetadata(QString chatId, std::optional<QString> taskId, std::optional<QString> termId);

signals:
    void tasksChanged();
    void termsChanged();

private:
    void setTasks(QList<JobTask> tasks);
    void setTerms(QList<Term> terms);
    void tasksArrived(const store::QuerySnapshot &snapshot);
    void termsArrived(const store::QuerySnapshot &snapshot);

    // What filing a recording or its chat room writes.
    static store::Map assignmentFields(const std::optional<QString> &taskId, const std::optional<QString> &termId);
    // The term a filing leaves: an empty one is none.
    static std::optional<QString> filedTerm(const std::optional<QString> &termId);

    const QString m_uid;
    RecordingManager &m_recordings;
    store::DocumentStore &m_store;
    QList<JobTask> m_tasks;
    QList<Term> m_terms;
    // After an error each list is listened to again, later each time.
    LiveQuery m_tasksQuery;
    LiveQuery m_termsQuery;
};

} // namespace quorvel
