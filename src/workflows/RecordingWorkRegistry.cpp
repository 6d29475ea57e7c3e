/*
 * Keeps one work object per recording id and counts who uses it through a list of holder pointers.
 * Holding finds or makes the work and records the holder; release, a holder's destruction and a
 * change of the work's busy state all end in the same check, which drops an entry once it is idle
 * and unheld. Works are found by id from outside, and by pointer when a caller hands one back.
 */
#include "RecordingWorkRegistry.h"

#include "workflows/RecordingWork.h"

#include "ai/ReplyOutbox.h"
#include "models/RecordingSource.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"
#include "services/AccountSession.h"
#include "services/RecordingManager.h"

namespace quorvel {

RecordingWorkRegistry::RecordingWorkRegistry(WorkflowServices services, AccountSession *session, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_session(session)
{
    if (session)
        m_replyOutbox = new ReplyOutbox(
            services.store, ReplyOutbox::pathFor(Environment::current().paths().dataFolder(), session->uid()), this);
    // The entry stays after a deletion, since holders may still point to its work; it leaves later
    // through letGoIfUnused().
    connect(&services.recordings, &RecordingManager::recordingDeleted, this, [this](const QString &recordingId) {
        if (RecordingWork *work = find(recordingId))
            work->endForDeletedRecording();
    });
}

// The works are children: they go with the registry, and a run still under
// way stops (its cancellation follows its work's destruction).
RecordingWorkRegistry::~RecordingWorkRegistry() = default;

RecordingWork &RecordingWorkRegistry::hold(const RecordingSource &source, QObject *holder)
{
    assertMainThread();
    Entry &entry = m_entries[source.id()];
    // True for a new id, and also for an entry whose work was destroyed elsewhere and left the
    // QPointer null.
    if (!entry.work) {
        auto *work = new RecordingWork(source, m_services, &m_services.recordings, this);
        work->setSession(m_session);
        work->setReplyOutbox(m_replyOutbox);
        // The library keeps the chat id of its own recordings.
        work->setPersistsChatIdLocally(false);
        const QString id = source.id();
        // Looked at once the change's event is over: a work going from one
        // step to the next may be idle for a moment in between.
        connect(work, &RecordingWork::busyChanged, this, [this, id] {
            emit runningWorkChanged();
            QMetaObject::invokeMethod(
                this, [this, id] { letGoIfUnused(id); }, Qt::QueuedConnection);
        });
        entry.work = work;
    }
    hold(*entry.work, holder);
    return *entry.work;
}

void RecordingWorkRegistry::hold(RecordingWork &work, QObject *holder)
{
    const QString id = idOf(&work);
    // A holder counts once however often it holds, so a single release undoes repeated holds.
    if (id.isEmpty() || m_entries[id].holders.contains(holder))
        return;
    m_entries[id].holders.append(holder);
    connect(holder, &QObject::destroyed, this, &RecordingWorkRegistry::forgetHolder, Qt::UniqueConnection);
}

void RecordingWorkRegistry::release(RecordingWork *work, QObject *holder)
{
    const QString id = idOf(work);
    // Without this return, operator[] would insert an entry under the empty id.
    if (id.isEmpty())
        return;
    m_entries[id].holders.removeAll(holder);
    letGoIfUnused(id);
}

void RecordingWorkRegistry::forgetHolder(QObject *holder)
{
    // Ids are gathered first because letGoIfUnused() erases from m_entries, which would invalidate
    // the iterator of the loop.
    QStringList ids;
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->holders.removeAll(holder) > 0)
            ids.append(entry.key());
    }
    for (const QString &id : ids)
        letGoIfUnused(id);
}

void RecordingWorkRegistry::letGoIfUnused(const QString &recordingId)
{
    const auto entry = m_entries.find(recordingId);
    if (entry == m_entries.end())
        return;
    // Checked afresh, as a queued call may arrive after the work was held again or became busy.
    if (entry->work && (entry->work->busy() || !entry->holders.isEmpty()))
        return;
    // Copied out because erasing destroys the entry. From then on find() no longer returns this
    // work, while deleteLater() lets its calls still on the stack finish.
    QPointer<RecordingWork> work = entry->work;
    m_entries.erase(entry);
    if (work)
        work->deleteLater();
}

RecordingWork *RecordingWorkRegistry::find(const QString &recordingId) const
{
    const auto entry = m_entries.find(recordingId);
    return entry == m_entries.end() ? nullptr : entry->work.data();
}

QString RecordingWorkRegistry::idOf(const RecordingWork *work) const
{
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        // The null check keeps a null argument from matching an entry whose work is gone.
        if (work && entry->work == work)
            return entry.key();
    }
    return {};
}

QStringList RecordingWorkRegistry::runningWork() const
{
    QStringList running;
    for (const Entry &entry : m_entries) {
        if (entry.work)
            running.append(entry.work->runningWork());
    }
    return running;
}

} // namespace quorvel

#include "moc_RecordingWorkRegistry.cpp"
