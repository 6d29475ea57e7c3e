#pragma once

#include "workflows/WorkflowServices.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace quorvel {

class AccountSession;
class RecordingWork;
class RecordingSource;
class ReplyOutbox;

// The recordings' work of one account session, by recording id: a
// recording's work is kept while a holder (the recording window showing it,
// an analysis window of one of its messages) holds it or while it is busy,
// so a transcription, a streaming reply or a summary runs to its end
// whichever row is selected, and selecting the recording again shows the
// work where it is. Released and idle, a work is let go. A deleted
// recording's transcription stops at once. Destroyed with its session: what
// still runs stops then. Main thread only.
class RecordingWorkRegistry : public QObject
{
    Q_OBJECT
public:
    // `session` is the account the work belongs to (none while signed out);
    // the work reports its changes to the library through `services.recordings`.
    // The account's answers that wait for the store (ReplyOutbox) are
    // written from here on.
    RecordingWorkRegistry(WorkflowServices services, AccountSession *session, QObject *parent = nullptr);
    ~RecordingWorkRegistry() override;

    // The work of the item (kept, else made) held for `holder` until it is
    // released or `holder` is destroyed.
    RecordingWork &hold(const RecordingSource &source, QObject *holder);
    // Holds a work of this registry once more, for another holder.
    void hold(RecordingWork &work, QObject *holder);
    void release(RecordingWork *work, QObject *holder);

    // The kept work of a recording; null when none is kept.
    RecordingWork *find(const QString &recordingId) const;
    int count() const { return int(m_entries.size()); }
    // What runs in every kept work, for a confirmation before it is stopped.
    QStringList runningWork() const;

signals:
    void runningWorkChanged();

private:
    struct Entry
    {
        QPointer<RecordingWork> work;
        QList<QObject *> holders;
    };

    void letGoIfUnused(const QString &recordingId);
    void forgetHolder(QObject *holder);
    QString idOf(const RecordingWork *work) const;

    WorkflowServices m_services;
    QPointer<AccountSession> m_session;
    // The account's answers waiting for the store; none while signed out.
    QPointer<ReplyOutbox> m_replyOutbox;
    QHash<QString, Entry> m_entries;
};

} // namespace quorvel
