#pragma once

#include "models/RecordingSource.h"
#include "models/RemoteRecordingLookup.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

namespace store {
class DocumentStore;
}

// The summaries fetched for library rows whose item carries none: recording
// id -> the summary stored on the recording's chat room. One per signed-in
// account, owned by its session (AccountSession) and read by the rows and the
// recording window, so a summary found for one row shows wherever that
// recording shows. Entries are only ever added, never emptied or replaced;
// the next account gets a new, empty store, so nobody sees summaries of
// another account's chat rooms. Main thread only.
class SummaryStore : public QObject
{
    Q_OBJECT
public:
    // Reads the chat rooms in `store`, which outlives it.
    explicit SummaryStore(store::DocumentStore &store, QObject *parent = nullptr);

    const QHash<QString, QString> &summaries() const { return m_summaries; }
    // What a view reads while no account is signed in: no summaries.
    static const QHash<QString, QString> &noSummaries();

    // Loads the summary of `item` from its chat rooms when nothing in memory
    // knows one (the item, its cloud copy in `remotes`, this store). Each
    // recording id is asked for at most once per run, also when the query
    // fails, so a row never keeps the store busy; documents are never asked
    // for. Never throws: a failed query stores nothing, silently. A result
    // that arrives after the session ended is dropped with the store.
    QCoro::Task<> fetchSummary(RecordingSource item, RemoteRecordingLookup remotes);

signals:
    // An entry was added.
    void summariesChanged();

private:
    // The first non-empty "summary" text among the chat rooms of the recording.
    static QCoro::Task<std::optional<QString>> storedSummary(store::DocumentStore &store, QString recordingId);
    void addSummary(const QString &recordingId, const QString &summary);

    store::DocumentStore &m_store;
    QHash<QString, QString> m_summaries;
    // Ids whose fetch has started; entered before the query is sent, so rows
    // of one recording that start together send one query.
    QSet<QString> m_requestedSummaryIds;
};

} // namespace quorvel
