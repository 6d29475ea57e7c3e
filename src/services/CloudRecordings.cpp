/*
 * Keeps one user's recordings, built from chat-room documents, in a cache keyed by room id and in
 * a published list. Reads and a live listener feed both, and `mergeNeeded` announces that the
 * result should be merged again. A fetch shows what the store has cached first and then asks the
 * server in the background. The ids of deleted recordings are kept in the store and in memory;
 * reads and listener deliveries are filtered by them, so a deleted recording does not return with
 * the next snapshot.
 */
#include "CloudRecordings.h"

#include "ChatRoomRecordings.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"

#include <QPointer>

#include <algorithm>

namespace quorvel {

namespace {

// Takes the time from the Environment's clock, so replacing that clock also changes the time the
// recordings are built with.
store::Timestamp storeNow()
{
    return store::Timestamp::fromTimePoint(Environment::current().clock().now());
}

} // namespace

CloudRecordings::CloudRecordings(QString uid, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_uid(std::move(uid))
    , m_store(store)
{
    // Asked first, so the store answers it before the listener's first delivery.
    detached(loadForgottenRecordings(), QStringLiteral("Reading the deleted recordings"));
    // The load above is not waited for. If a delivery still comes before the ids are known,
    // loadForgottenRecordings takes the deleted recordings out afterwards.
    startListener();
}

CloudRecordings::~CloudRecordings()
{
    // Ends the deliveries before the members they fill are destroyed.
    m_recordingsListener.remove();
}

// Returns true when the last fetch is recent enough for the cache to stand in for a new read, and
// publishes the cache in that case. False means the caller has to read.
bool CloudRecordings::showCacheInsteadOfReading(const QDateTime &now)
{
    // An empty cache has nothing to show, so it never holds back a read, however recent the last
    // one was.
    if (m_remoteRecordingsCache.isEmpty() || !m_lastFetchTime)
        return false;
    // Kept as a fraction for the comparison: 12500 ms gives 12.5 s, though the log shows 12. A
    // fetch exactly `minRefreshInterval` ago counts as old.
    const double elapsed = double(m_lastFetchTime->msecsTo(now)) / 1000.0;
    if (elapsed >= double(minRefreshInterval.count()))
        return false;
    ConsoleLog::write(QStringLiteral("⏭️ Skipping refresh - last fetch was %1s ago (min: %2s)")
                          .arg(qint64(elapsed))
                          .arg(minRefreshInterval.count()));
    ConsoleLog::write(QStringLiteral("💡 Using cached data (%1 recordings)").arg(m_remoteRecordingsCache.size()));
    setRemoteRecordings(m_remoteRecordingsCache.values());
    return true;
}

// Puts the paging state back to its start; applyRemoteSnapshot clears `hasMorePages` again once a
// result is in.
void CloudRecordings::beginFreshRead()
{
    setHasMorePages(true);
    setIsLoadingPage(false);
}

void CloudRecordings::showCacheWhileReading()
{
    if (m_remoteRecordingsCache.isEmpty())
        return;
    setRemoteRecordings(m_remoteRecordingsCache.values());
    ConsoleLog::write(QStringLiteral("📱 Using cached remote data for immediate display: %1 recordings")
                          .arg(m_remoteRecordingsCache.size()));
}

// Starts the interval that showCacheInsteadOfReading measures. refreshRemoteFromServer sets the
// same time itself when the server answers.
void CloudRecordings::markFetched(const QDateTime &now)
{
    m_lastFetchTime = now;
    ConsoleLog::write(QStringLiteral("⏰ Updated last fetch time"));
}

// Tries the store's cache first. If that holds recordings they are shown at once and a detached
// server read follows; if it is empty or fails, the store's default read is awaited instead.
QCoro::Task<> CloudRecordings::fetchRemoteRecordings(bool loadMore)
{
    if (loadMore) {
        ConsoleLog::write(QStringLiteral("⏭️ Ignoring loadMore - fetching all recordings at once"));
        co_return;
    }
    // Every later exit on which the object still exists sets this back to false; a new early
    // return must do so too.
    setIsLoadingPage(true);
    const store::Query query = ChatRoomRecordings::query(m_uid);
    QPointer<CloudRecordings> self(this);
    store::DocumentStore &store = m_store;
    // The load begun in the constructor may still be running or may have failed. Reading the ids
    // first keeps deleted recordings from showing up briefly. A second failure is only logged
    // there, and the fetch goes on.
    if (!m_forgottenIdsLoaded) {
        auto loading = loadForgottenRecordings();
        co_await loading;
        if (!self)
            co_return;
    }

    std::optional<store::QuerySnapshot> cached;
    try {
        auto reading = store.getDocuments(query, store::Source::Cache);
        cached = co_await reading;
    } catch (const AppError &) {
        // The default read below answers instead.
    }
    if (!self)
        co_return;
    // An empty cache does not prove that the user has no recordings, so it falls through to the
    // default read.
    if (cached && !cached->isEmpty()) {
        // Marks the data as not yet confirmed. Only an answer from the server, here or through the
        // listener, clears it, so it stays set when the refresh fails offline.
        setIsSyncingOfflineChanges(true);
        applyRemoteSnapshot(*cached);
        detached(refreshRemoteFromServer(query), QStringLiteral("The server read of the recordings"));
        setIsLoadingPage(false);
        co_return;
    }

    std::optional<store::QuerySnapshot> result;
    QString failure;
    try {
        auto reading = store.getDocuments(query);
        result = co_await reading;
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    // A failed read leaves the list and the cache as they were.
    if (!result) {
        ConsoleLog::write(QStringLiteral("❌ Error fetching remote recordings: ") + failure);
        setHasMorePages(false);
        setIsLoadingPage(false);
        co_return;
    }
    setIsSyncingOfflineChanges(result->metadata().fromCache);
    applyRemoteSnapshot(*result);
    setIsLoadingPage(false);
}

// Asks the server explicitly, so the result replaces what the cache showed. The query is taken by
// value because this runs detached and outlives the fetch that started it.
QCoro::Task<> CloudRecordings::refreshRemoteFromServer(store::Query query)
{
    QPointer<CloudRecordings> self(this);
    std::optional<store::QuerySnapshot> result;
    try {
        auto reading = m_store.getDocuments(query, store::Source::Server);
        result = co_await reading;
    } catch (const AppError &) {
        // The cached data stays on show; the next refresh reads again.
    }
    if (!result || !self)
        co_return;
    applyRemoteSnapshot(*result);
    setIsSyncingOfflineChanges(false);
    // Reached only after a server answer, so a failed refresh does not make the cached data look
    // recent.
    m_lastFetchTime = Environment::current().clock().nowDateTime();
}

// Replaces the published list with the snapshot's rooms. The cache is filled by room id, so a room
// read again overwrites its entry and is not held twice.
void CloudRecordings::applyRemoteSnapshot(const store::QuerySnapshot &snapshot)
{
    const store::Timestamp now = storeNow();
    QList<RemoteRecording> recordings;
    for (const store::DocumentSnapshot &room : snapshot.documents()) {
        RemoteRecording recording = ChatRoomRecordings::recordingFrom(room, ChatRoomRecordings::Duration::Read, now);
        // Forgotten ids are recording ids, not room ids, so the record has to be built before it
        // can be checked.
        if (m_forgottenIds.contains(recording.id))
            continue;
        m_remoteRecordingsCache.insert(room.id(), recording);
        recordings.append(std::move(recording));
    }
    setRemoteRecordings(std::move(recordings));
    // The query is read as a whole, so no further page follows.
    setHasMorePages(false);
    emit mergeNeeded();
}

void CloudRecordings::startListener()
{
    // Every room the library lists follows its changes, whatever its age:
    // a window of the newest few would leave an older room's rename,
    // summary or removal by another computer unseen until the next read.
    m_recordingsListener = m_store.addSnapshotListener(
        ChatRoomRecordings::query(m_uid),
        [self = QPointer<CloudRecordings>(this)](const store::QuerySnapshot &snapshot) {
            if (self)
                self->handleRecordingsSnapshot(snapshot);
        },
        [](const AppError &error) {
            // An error is only logged; what is already listed stays.
            ConsoleLog::write(QStringLiteral("❌ Realtime listener error: ") + error.description());
        },
        store::MetadataChanges::Include);
}

// Applies the changes to a copy of the list and publishes it once at the end. The listener also
// asks for metadata changes, so a snapshot may bring no document change at all: then only the
// syncing flag can switch, and neither the list nor `mergeNeeded` is signalled.
void CloudRecordings::handleRecordingsSnapshot(const store::QuerySnapshot &snapshot)
{
    const bool fromCache = snapshot.metadata().fromCache;
    ConsoleLog::write(fromCache ? QStringLiteral("⚡️ Real-time update from cache (offline)")
                                : QStringLiteral("☁️ Real-time update from server (online)"));
    setIsSyncingOfflineChanges(fromCache);

    const store::Timestamp now = storeNow();
    QList<RemoteRecording> recordings = m_remoteRecordings;
    QList<RemoteRecording> additions;
    bool changed = false;
    for (const store::DocumentChange &change : snapshot.documentChanges()) {
        const QString chatId = change.document().id();
        RemoteRecording recording =
            ChatRoomRecordings::recordingFrom(change.document(), ChatRoomRecordings::Duration::Zero, now);
        // This skips removals too, which loses nothing: dropForgottenRecordings has already taken
        // such a recording from the list and the cache.
        if (m_forgottenIds.contains(recording.id))
            continue;
        switch (change.type()) {
        case store::DocumentChange::Type::Removed:
            ConsoleLog::write(QStringLiteral("❌ Recording removed: ") + recording.fileName);
            recordings.removeIf([&](const RemoteRecording &listed) { return listed.chatId == chatId; });
            m_remoteRecordingsCache.remove(chatId);
            changed = true;
            break;
        case store::DocumentChange::Type::Modified: {
            ConsoleLog::write(QStringLiteral("✏️ Recording modified: ") + recording.fileName);
            const auto listed = std::find_if(recordings.begin(), recordings.end(),
                                             [&](const RemoteRecording &entry) { return entry.chatId == chatId; });
            // A modified room that is not listed goes into the cache alone; `changed` still asks
            // for a merge.
            if (listed != recordings.end())
                *listed = recording;
            m_remoteRecordingsCache.insert(chatId, recording);
            changed = true;
            break;
        }
        case store::DocumentChange::Type::Added:
            ConsoleLog::write(QStringLiteral("➕ New recording detected: ") + recording.fileName);
            // The insert must come before the move below, which leaves `recording` without usable
            // content.
            m_remoteRecordingsCache.insert(chatId, recording);
            additions.append(std::move(recording));
            break;
        }
    }
    // A room the read listed already comes again as an addition in the
    // listener's first delivery: listed once, as the listener has it.
    recordings.removeIf([&](const RemoteRecording &listed) {
        return std::any_of(additions.cbegin(), additions.cend(),
                           [&](const RemoteRecording &added) { return added.chatId == listed.chatId; });
    });
    // Additions go to the front in the order of the snapshot. With A, B listed and C, A added, the
    // old A is dropped above and the result is C, A, B.
    setRemoteRecordings(additions + recordings);
    // The library shows a renamed, summarised or removed room at once, not
    // only with the next addition.
    if (changed || !additions.isEmpty())
        emit mergeNeeded();
}

// Changes the record in memory only and writes nothing to the store. Both ids are overwritten, so
// passing no value clears the one held before.
void CloudRecordings::updateRemoteRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                                    const std::optional<QString> &termId)
{
    const bool cached = amendRecord(recordingId, std::nullopt, [&](RemoteRecording &filed) {
        filed.taskId = taskId;
        filed.termId = termId;
    });
    // An id that is not in the cache ends here, without a signal.
    if (!cached)
        return;
    emit mergeNeeded();
    ConsoleLog::write(QStringLiteral("✅ Updated recording ") + recordingId
                      + QStringLiteral(" metadata in cache (taskId: ") + taskId.value_or(QStringLiteral("nil"))
                      + QStringLiteral(", termId: ") + termId.value_or(QStringLiteral("nil")) + QLatin1Char(')'));
}

// Returns whether the record really changed and leaves it to the caller to ask for a merge, since
// `mergeNeeded` is not emitted here. A title or summary that is missing or blank keeps the old
// one: passing "  " changes nothing.
bool CloudRecordings::updateRemoteRecordingInfo(const QString &recordingId, const std::optional<QString> &chatId,
                                                const std::optional<QString> &title,
                                                const std::optional<QString> &summary)
{
    // Stays false when no record is found, because the callback below is then not run.
    bool changed = false;
    amendRecord(recordingId, chatId, [&](RemoteRecording &record) {
        const RemoteRecording before = record;
        if (title && !title->trimmed().isEmpty())
            record.chatTitle = title;
        if (summary && !summary->trimmed().isEmpty())
            record.summary = summary;
        changed = !(record == before);
    });
    return changed;
}

// Finds the record by chat id, or else by recording id, lets `change` edit a copy and puts the
// result into both the cache and the list. Returns false only when the cache has no such record.
bool CloudRecordings::amendRecord(const QString &recordingId, const std::optional<QString> &chatId,
                                  const std::function<void(RemoteRecording &)> &change)
{
    // No chat id and an unknown chat id both give the end iterator, so the same scan by recording
    // id serves both.
    auto cached = chatId ? m_remoteRecordingsCache.constFind(*chatId) : m_remoteRecordingsCache.cend();
    if (cached == m_remoteRecordingsCache.cend())
        cached = std::find_if(m_remoteRecordingsCache.cbegin(), m_remoteRecordingsCache.cend(),
                              [&](const RemoteRecording &entry) { return entry.id == recordingId; });
    if (cached == m_remoteRecordingsCache.cend())
        return false;
    RemoteRecording amended = *cached;
    change(amended);
    // Filed under the record's own chat id, so `change` must leave `chatId` alone: with another
    // key the old entry would remain beside the new one.
    m_remoteRecordingsCache.insert(amended.chatId, amended);
    QList<RemoteRecording> recordings = m_remoteRecordings;
    bool listed = false;
    for (RemoteRecording &entry : recordings) {
        if (entry.chatId == amended.chatId) {
            entry = amended;
            listed = true;
        }
    }
    // A record that is cached but not listed is amended in the cache only, and still counts as
    // found.
    if (listed)
        setRemoteRecordings(std::move(recordings));
    return true;
}

// Takes the recording out of memory first and stores the deletion afterwards, so it disappears
// without waiting for the store.
QCoro::Task<> CloudRecordings::forgetRecording(QString recordingId)
{
    // Must come before dropForgottenRecordings, which removes whatever this set contains.
    m_forgottenIds.insert(recordingId);
    emit forgottenRecordingsChanged();
    dropForgottenRecordings();
    try {
        store::Map record{{QStringLiteral("recordingId"), recordingId},
                          {QStringLiteral("deletedAt"), store::Timestamp::deviceNow()}};
        // The recording id is also the document's key, and that key is what
        // loadForgottenRecordings reads back.
        auto writing = m_store.setDocument(StorePaths::deletedRecording(m_uid, recordingId), std::move(record));
        co_await writing;
    } catch (const AppError &error) {
        // An id that is no valid store key, or a store that cannot be
        // written: the recording stays out of the list while this runs.
        ConsoleLog::write(QStringLiteral("❌ Error storing the deleted recording: ") + error.description());
    }
}

QCoro::Task<> CloudRecordings::loadForgottenRecordings()
{
    QPointer<CloudRecordings> self(this);
    std::optional<store::QuerySnapshot> stored;
    try {
        auto reading = m_store.getDocuments(store::Query(StorePaths::deletedRecordings(m_uid)));
        stored = co_await reading;
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("❌ Error reading the deleted recordings: ") + error.description());
    }
    // On a failure `m_forgottenIdsLoaded` stays false, so the next fetch tries again.
    if (!self || !stored)
        co_return;
    // Adds to the set and does not replace it: an id forgotten while the read was running must
    // stay in.
    for (const store::DocumentSnapshot &record : stored->documents())
        m_forgottenIds.insert(record.id());
    m_forgottenIdsLoaded = true;
    emit forgottenRecordingsChanged();
    // Clears out recordings that were listed before their deletion was known.
    dropForgottenRecordings();
}

// Applies the forgotten ids to what is already held; later snapshots are filtered as they arrive.
void CloudRecordings::dropForgottenRecordings()
{
    if (m_forgottenIds.isEmpty())
        return;
    const qsizetype cached = m_remoteRecordingsCache.size();
    m_remoteRecordingsCache.removeIf([this](const auto &entry) { return m_forgottenIds.contains(entry.value().id); });
    QList<RemoteRecording> recordings = m_remoteRecordings;
    const qsizetype removed =
        recordings.removeIf([this](const RemoteRecording &entry) { return m_forgottenIds.contains(entry.id); });
    // Both are checked because a recording may be in the cache without being listed: a cache going
    // from 5 to 4 with nothing removed from the list still asks for a merge.
    if (removed == 0 && cached == m_remoteRecordingsCache.size())
        return;
    setRemoteRecordings(std::move(recordings));
    emit mergeNeeded();
}

// Compares the whole list, order included, so publishing the same recordings again sends no
// signal.
void CloudRecordings::setRemoteRecordings(QList<RemoteRecording> recordings)
{
    if (m_remoteRecordings == recordings)
        return;
    m_remoteRecordings = std::move(recordings);
    emit remoteRecordingsChanged();
}

void CloudRecordings::setIsLoadingPage(bool value)
{
    if (assignIfChanged(m_isLoadingPage, value))
        emit isLoadingPageChanged();
}

void CloudRecordings::setHasMorePages(bool value)
{
    if (assignIfChanged(m_hasMorePages, value))
        emit hasMorePagesChanged();
}

// The fetch, the server refresh and each listener delivery all set this; repeating the current
// value sends no signal.
void CloudRecordings::setIsSyncingOfflineChanges(bool value)
{
    if (assignIfChanged(m_isSyncingOfflineChanges, value))
        emit isSyncingOfflineChangesChanged();
}

} // namespace quorvel

#include "moc_CloudRecordings.cpp"
