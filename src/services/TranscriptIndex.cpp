/*
 * Fills an in-memory text index with transcripts found in the recordings' chat rooms. Items given
 * to follow become queue entries, and one background coroutine, readQueued, takes them in order,
 * fetches the room's messages, prepares the text on another thread and stores the entry. Text
 * given to setTranscript goes straight into the index and marks the recording as live, so that a
 * queued read for it gives way. Both paths change the index on the main thread, which is why it
 * needs no lock.
 */
#include "TranscriptIndex.h"

#include "models/Message.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/Detached.h"
#include "platform/system/MainThread.h"
#include "platform/system/OffThread.h"

#include <QPointer>

namespace quorvel {

namespace {

// Reads announced at once while the library fills, without a rebuild of
// the list per room.
constexpr int readsPerSignal = 50;

std::optional<QString> chatIdOf(const RecordingSource &item)
{
    if (const Recording *local = item.asLocal())
        return local->chatId;
    if (const RemoteRecording *remote = item.asRemote())
        return remote->chatId;
    return std::nullopt;
}

// A plain function: the work's lambda must not be made inside a coroutine
// body (GCC 12 can lose its captures).
QCoro::Task<std::shared_ptr<const TextSearchIndex::Entry>> searchableOffThread(QString text)
{
    return runOffThread([text = std::move(text)] { return TextSearchIndex::Entry::make(text); });
}

} // namespace

TranscriptIndex::TranscriptIndex(QString uid, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_uid(std::move(uid))
    , m_store(store)
{
}

void TranscriptIndex::follow(const QList<RecordingSource> &items)
{
    assertMainThread();
    for (const RecordingSource &item : items) {
        const std::optional<QString> chatId = chatIdOf(item);
        // A room id stays in the set after its read, so calling follow again with the same list
        // queues nothing twice.
        if (!chatId || chatId->isEmpty() || m_queuedChatIds.contains(*chatId))
            continue;
        m_queuedChatIds.insert(*chatId);
        m_queue.append({item.id(), *chatId});
    }
    // A running loop tests the queue again after each room and picks up what was just appended; a
    // second loop would read rooms side by side.
    if (!m_reading && !m_queue.isEmpty())
        detached(readQueued(), QStringLiteral("Reading the transcripts of the library"));
}

void TranscriptIndex::setTranscript(const QString &recordingId, const QString &text)
{
    assertMainThread();
    // Marked before the comparison, so that even an unchanged or empty text keeps a read still
    // under way from putting older text back.
    m_liveIds.insert(recordingId);
    if (m_index.text(recordingId) == text)
        return;
    if (text.isEmpty())
        m_index.remove(recordingId);
    else
        m_index.insert(recordingId, TextSearchIndex::Entry::make(text));
    emit transcriptsChanged();
}

QCoro::Task<> TranscriptIndex::readQueued()
{
    QPointer<TranscriptIndex> self(this);
    m_reading = true;
    int unannounced = 0;
    while (!m_queue.isEmpty()) {
        // Taken out by value, since follow may append to the queue while this coroutine is
        // suspended.
        const Pending next = m_queue.takeFirst();
        std::shared_ptr<const TextSearchIndex::Entry> entry;
        try {
            auto reading = storedTranscript(m_store, m_uid, next.chatId);
            const std::optional<QString> text = co_await std::move(reading);
            if (text && !text->isEmpty()) {
                auto making = searchableOffThread(*text);
                entry = co_await std::move(making);
            }
        } catch (const AppError &) {
            // A room that cannot be read leaves its recording unfound by its
            // transcript; its window still reads the room itself.
        }
        // The index may have been destroyed during a wait, so no member is touched between the
        // reads and this test.
        if (!self)
            co_return;
        if (entry && !m_liveIds.contains(next.recordingId)) {
            m_index.insert(next.recordingId, std::move(entry));
            ++unannounced;
        }
        // Tested after rooms without a transcript too, so the last partial batch is still
        // announced: 120 transcripts found in one pass are told after 50, 100 and the end of the
        // queue.
        if (unannounced >= readsPerSignal || (unannounced > 0 && m_queue.isEmpty())) {
            unannounced = 0;
            emit transcriptsChanged();
        }
    }
    // Nothing suspends between the empty-queue test and this line, so follow cannot append an
    // entry that no loop would take.
    m_reading = false;
}

QCoro::Task<std::optional<QString>> TranscriptIndex::storedTranscript(store::DocumentStore &store, QString uid,
                                                                      QString chatId)
{
    const store::Query oldestFirst =
        store::Query(StorePaths::messages(uid, chatId)).orderBy(QStringLiteral("timestamp"));
    auto reading = store.getDocuments(oldestFirst);
    const store::QuerySnapshot messages = co_await std::move(reading);
    const QString ai = User::aiAssistant().uid.value();
    for (const store::DocumentSnapshot &document : messages.documents()) {
        const std::optional<Message> message = Message::decodeOrLog(document.data(), document.id());
        // With the oldest message first, the first match wins; a later transcription in the same
        // room is not looked at.
        if (message && message->analysisType == AnalysisType::transcription && message->fromId == ai)
            co_return message->messageText;
    }
    co_return std::nullopt;
}

} // namespace quorvel

#include "moc_TranscriptIndex.cpp"
