/*
 * Looks up recordings' summaries in their chat rooms and keeps them by recording id. fetchSummary
 * first rules out items that need no query, then marks the id as requested, awaits storedSummary
 * and passes a hit to addSummary, which stores it and signals the views. The mark is never taken
 * back, so a recording without a summary is not queried again either.
 */
#include "SummaryStore.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/MainThread.h"

#include <QPointer>

namespace quorvel {

const QHash<QString, QString> &SummaryStore::noSummaries()
{
    // Static, so the returned reference stays valid after the call.
    static const QHash<QString, QString> none;
    return none;
}

SummaryStore::SummaryStore(store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

QCoro::Task<> SummaryStore::fetchSummary(RecordingSource item, RemoteRecordingLookup remotes)
{
    assertMainThread();
    const std::optional<QString> known = item.summaryText(remotes, m_summaries);
    // An empty known summary counts as none and still leads to a query.
    if (known && !known->isEmpty())
        co_return;
    if (item.kind() == RecordingSource::Kind::document)
        co_return;
    const QString id = item.id();
    if (m_requestedSummaryIds.contains(id))
        co_return;
    m_requestedSummaryIds.insert(id);

    // This object may be destroyed during the await, so afterwards members are reached only
    // through self.
    QPointer<SummaryStore> self(this);
    std::optional<QString> summary;
    try {
        auto reading = storedSummary(m_store, id);
        summary = co_await std::move(reading);
    } catch (const std::exception &) {
        // A row without a summary is the whole consequence; the id stays
        // requested, so the query is not sent again in this run.
        co_return;
    }
    if (self && summary)
        self->addSummary(id, *summary);
}

// Static and given its own copy of the id, so it can resume without the SummaryStore.
QCoro::Task<std::optional<QString>> SummaryStore::storedSummary(store::DocumentStore &store, QString recordingId)
{
    // The store returns only rooms the signed-in user takes part in.
    const store::Query ofRecording = store::Query(QString::fromLatin1(StorePaths::chatRooms))
                                         .whereEqualTo(QStringLiteral("recordingId"), recordingId);
    auto reading = store.getDocuments(ofRecording);
    const store::QuerySnapshot rooms = co_await std::move(reading);
    for (const store::DocumentSnapshot &room : rooms.documents()) {
        const store::Value *summary = room.get(QStringLiteral("summary"));
        if (summary && summary->type() == store::Value::Type::String && !summary->toString().isEmpty())
            co_return summary->toString();
    }
    co_return std::nullopt;
}

void SummaryStore::addSummary(const QString &recordingId, const QString &summary)
{
    assertMainThread();
    m_summaries.insert(recordingId, summary);
    emit summariesChanged();
}

} // namespace quorvel

#include "moc_SummaryStore.cpp"
