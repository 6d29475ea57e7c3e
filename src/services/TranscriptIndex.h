#pragma once

#include "models/RecordingSource.h"
#include "models/TextSearchIndex.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <optional>
#include <utility>

namespace quorvel {

namespace store {
class DocumentStore;
}

// The transcripts of the account's recordings, wherever they live, for the
// library's search and its "Copy Transcript": recording id -> the
// transcript message of the recording's chat room (the first the AI
// assistant wrote, as the recording window reads it). The room of an item
// the library lists is read once per run, in the background and one room at
// a time; the rooms the recording windows follow keep the transcripts of
// their recordings current as their live data changes (setTranscript). A
// search reads memory only (TextSearchIndex). One per account session,
// destroyed with it. Main thread only.
class TranscriptIndex : public QObject
{
    Q_OBJECT
public:
    // Reads `uid`'s message copies in `store`, which outlives it.
    TranscriptIndex(QString uid, store::DocumentStore &store, QObject *parent = nullptr);

    const TextSearchIndex &index() const { return m_index; }
    std::optional<QString> transcript(const QString &recordingId) const { return m_index.text(recordingId); }
    // Queues the rooms of `items` not read in this run; documents carry
    // their own text and are skipped.
    void follow(const QList<RecordingSource> &items);
    // The transcript of a room as its live data holds it now; it replaces
    // what was read, also a read that ends later.
    void setTranscript(const QString &recordingId, const QString &text);

signals:
    // Transcripts arrived or changed; reads are told in batches.
    void transcriptsChanged();

private:
    struct Pending
    {
        QString recordingId;
        QString chatId;
    };
    QCoro::Task<> readQueued();
    static QCoro::Task<std::optional<QString>> storedTranscript(store::DocumentStore &store, QString uid,
                                                                QString chatId);

    const QString m_uid;
    store::DocumentStore &m_store;
    TextSearchIndex m_index;
    QList<Pending> m_queue;
    QSet<QString> m_queuedChatIds;
    // Recordings whose transcript came from a room's live data.
    QSet<QString> m_liveIds;
    bool m_reading = false;
};

} // namespace quorvel
