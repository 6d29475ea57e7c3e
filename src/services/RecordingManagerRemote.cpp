// The recordings known from the signed-in user's chat rooms: the one-shot
// read (local cache first, then the server), the live listener on the newest
// rooms, the throttled library refresh and the filing of a cloud record.
//
// The cloud list belongs to one user. When another profile loads, or the
// user signs out, the list, its cache and the listener are dropped, and a
// read that finishes for a user who is no longer signed in is not applied:
// the next user never sees the previous user's recordings.

#include "RecordingManager.h"

#include "ChatRoomRecordings.h"
#include "UserService.h"

#include "models/NotificationNames.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/NotificationCenter.h"

#include <QPointer>

#include <algorithm>

namespace quorvel {

namespace {

// Keeps the list of cloud recordings, a cache of them by room id, and the flags that describe
// their loading. Two paths feed these: fetchRemoteRecordings hands whole snapshots to
// applyRemoteSnapshot, and the listener hands single changes to handleRecordingsSnapshot.
// refreshRecordings decides whether a read is due and wraps it in merges, so that local and cached
// items show first. followProfile empties this state when the uid changes. Reads compare the uid
// they began with to the current one after each await, before they apply anything.
store::Timestamp storeNow()
{
    return store::Timestamp::fromTimePoint(Environment::current().clock().now());
}

// The listener follows only the newest rooms: when a new room fills its
// window, the oldest one leaves the window as a "removal" although it still
// exists. A removed room that sorts at or after the last room of a full
// window only moved out of it and stays listed; the next read refreshes it.
bool leftTheWindow(const store::DocumentSnapshot &removed, const store::QuerySnapshot &window, int windowSize)
{
    // A window that is not full cannot have pushed a room out, so the room is really gone. This
    // also keeps back() below from being called on an empty window.
    if (window.size() < windowSize)
        return false;
    const store::Value *removedDate = removed.get(QStringLiteral("createdAt"));
    const store::Value *lastDate = window.documents().back().get(QStringLiteral("createdAt"));
    // With a window of three rooms dated 9, 8 and 7, a removed room dated 6 compares below 7 and
    // only moved out, while one dated 8 was deleted. If either date is missing, the removal counts
    // as real.
    return removedDate && lastDate && store::Value::compare(*removedDate, *lastDate) <= 0;
}

} // namespace

void RecordingManager::startLibrary()
{
    NotificationCenter::shared().addObserver(QString(NotificationNames::networkDidBecomeReachable), this,
                                             [this](const QVariantMap &) { handleNetworkReachable(); });
    // Recorded before followProfile is connected, because that method compares against it to tell
    // a new user from a changed profile.
    m_libraryUid = UserService::shared().currentUid();
    startRecordingsListener();
    connect(&UserService::shared(), &UserService::currentUserChanged, this, &RecordingManager::followProfile);
}

void RecordingManager::followProfile()
{
    const std::optional<QString> uid = UserService::shared().currentUid();
    // The signal can also come for the same user, whose list and listener are then kept.
    if (uid == m_libraryUid)
        return;
    m_libraryUid = uid;
    m_remoteRecordingsCache.clear();
    m_lastFetchTime.reset();
    // Emptied before the new listener starts, because handleRecordingsSnapshot builds on the
    // current list and would otherwise carry the old user's rooms along.
    setRemoteRecordings({});
    setIsLoadingPage(false);
    setIsSyncingOfflineChanges(false);
    // Also needed on sign-out: it removes the old listener and then starts none.
    startRecordingsListener();
    mergeRecordings();
}

// Nothing queues offline changes for replay: writes made offline are kept
// and sent by the store itself, so coming back online needs no work here.
void RecordingManager::handleNetworkReachable()
{
    ConsoleLog::write(QStringLiteral("✅ Network is back online - syncing offline changes"));
}

// Answers from the cache when the last read is recent. Otherwise it scans the folder, shows that
// with the cached cloud items, reads the cloud and merges again.
QCoro::Task<> RecordingManager::refreshRecordings(bool loadMore, bool force)
{
    const QDateTime now = Environment::current().clock().nowDateTime();
    // followProfile clears both the cache and the time, so a new user's first refresh is not held
    // back.
    if (!loadMore && !force && !m_remoteRecordingsCache.isEmpty() && m_lastFetchTime) {
        // Converts milliseconds to seconds: 12900 ms becomes 12.9, which is compared as it is,
        // while the log line cuts it to 12.
        const double elapsed = double(m_lastFetchTime->msecsTo(now)) / 1000.0;
        if (elapsed < double(minRefreshInterval.count())) {
            ConsoleLog::write(QStringLiteral("⏭️ Skipping refresh - last fetch was %1s ago (min: %2s)")
                                  .arg(qint64(elapsed))
                                  .arg(minRefreshInterval.count()));
            ConsoleLog::write(QStringLiteral("💡 Using cached data (%1 recordings)").arg(m_remoteRecordingsCache.size()));
            setRemoteRecordings(m_remoteRecordingsCache.values());
            mergeRecordings();
            co_return;
        }
    }
    if (!loadMore) {
        setHasMorePages(true);
        setIsLoadingPage(false);
        ConsoleLog::write(QStringLiteral("🆕 Fresh fetch: reset pagination, keeping cache for instant display"));
    }
    if (m_isLoadingPage) {
        ConsoleLog::write(QStringLiteral("⏸️ Skipping fetch - already loading page"));
        co_return;
    }
    QPointer<RecordingManager> self(this);
    if (loadMore) {
        auto fetching = fetchRemoteRecordings(true);
        co_await fetching;
        if (self)
            mergeRecordings();
        co_return;
    }

    auto reloading = reloadLocalRecordings();
    QList<Recording> local = co_await reloading;
    if (!self)
        co_return;
    setRecordings(std::move(local));
    // An empty cache leaves the current list alone instead of replacing it with nothing.
    if (!m_remoteRecordingsCache.isEmpty()) {
        setRemoteRecordings(m_remoteRecordingsCache.values());
        ConsoleLog::write(QStringLiteral("📱 Using cached remote data for immediate display: %1 recordings")
                              .arg(m_remoteRecordingsCache.size()));
    }
    mergeRecordings();

    auto fetching = fetchRemoteRecordings(false);
    co_await fetching;
    if (!self)
        co_return;
    mergeRecordings();
    m_lastFetchTime = Environment::current().clock().nowDateTime();
    ConsoleLog::write(QStringLiteral("⏰ Updated last fetch time"));
}

// Tries the store's cache first. If it holds rooms they are shown at once and the server is read
// in the background; otherwise the default read is awaited.
QCoro::Task<> RecordingManager::fetchRemoteRecordings(bool loadMore)
{
    const std::optional<QString> uid = UserService::shared().currentUid();
    if (!uid)
        co_return;
    // The query is not paged, so there is no further page to ask for.
    if (loadMore) {
        ConsoleLog::write(QStringLiteral("⏭️ Ignoring loadMore - fetching all recordings at once"));
        co_return;
    }
    setIsLoadingPage(true);
    const store::Query query = ChatRoomRecordings::query(*uid);
    QPointer<RecordingManager> self(this);
    store::DocumentStore &store = store::DocumentStore::shared();

    std::optional<store::QuerySnapshot> cached;
    try {
        auto reading = store.getDocuments(query, store::Source::Cache);
        cached = co_await reading;
    } catch (const AppError &) {
        // The default read below answers instead.
    }
    // The user may have changed during the await. The loading flag needs no reset here, as
    // followProfile clears it for the new user.
    if (!self || UserService::shared().currentUid() != uid)
        co_return;
    // An empty cache result does not prove that the user has no recordings, so it falls through to
    // the default read.
    if (cached && !cached->isEmpty()) {
        setIsSyncingOfflineChanges(true);
        applyRemoteSnapshot(*cached);
        // Deliberately not awaited: a QCoro task starts when called and runs on after its handle
        // is dropped. The caller can thus merge the cached rooms without waiting for the network,
        // and the syncing flag stays set meanwhile.
        [[maybe_unused]] auto serverRead = refreshRemoteFromServer(query, *uid);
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
    if (!self || UserService::shared().currentUid() != uid)
        co_return;
    // The list and the cache keep what they had; only the flags change.
    if (!result) {
        ConsoleLog::write(QStringLiteral("❌ Error fetching remote recordings: ") + failure);
        setHasMorePages(false);
        setIsLoadingPage(false);
        co_return;
    }
    // The default read may itself be answered from the cache, so the snapshot's own metadata sets
    // the flag.
    setIsSyncingOfflineChanges(result->metadata().fromCache);
    applyRemoteSnapshot(*result);
    setIsLoadingPage(false);
}

// The query and uid are taken by value, since this coroutine outlives the frame that started it.
QCoro::Task<> RecordingManager::refreshRemoteFromServer(store::Query query, QString uid)
{
    QPointer<RecordingManager> self(this);
    std::optional<store::QuerySnapshot> result;
    try {
        auto reading = store::DocumentStore::shared().getDocuments(query, store::Source::Server);
        result = co_await reading;
    } catch (const AppError &) {
        // The cached data stays on show; the next refresh reads again.
    }
    if (!result || !self || UserService::shared().currentUid() != uid)
        co_return;
    applyRemoteSnapshot(*result);
    setIsSyncingOfflineChanges(false);
    m_lastFetchTime = Environment::current().clock().nowDateTime();
}

// Replaces the shown list with the snapshot's rooms and adds or overwrites their cache entries by
// room id. The snapshot stands for the complete list, so no more pages are announced.
void RecordingManager::applyRemoteSnapshot(const store::QuerySnapshot &snapshot)
{
    // Read once, so that every room of the snapshot is converted against the same moment.
    const store::Timestamp now = storeNow();
    QList<RemoteRecording> recordings;
    for (const store::DocumentSnapshot &room : snapshot.documents()) {
        RemoteRecording recording = ChatRoomRecordings::recordingFrom(room, ChatRoomRecordings::Duration::Read, now);
        m_remoteRecordingsCache.insert(room.id(), recording);
        recordings.append(std::move(recording));
    }
    setRemoteRecordings(std::move(recordings));
    setHasMorePages(false);
    mergeRecordings();
}

void RecordingManager::startRecordingsListener()
{
    // Comes before the uid test, so that signing out also ends the old user's listener.
    m_recordingsListener.remove();
    const std::optional<QString> uid = UserService::shared().currentUid();
    if (!uid)
        return;
    // The callback holds a guarded pointer because a snapshot can arrive after the manager is
    // gone. The page size given here is also the window size that leftTheWindow is asked about.
    m_recordingsListener = store::DocumentStore::shared().addSnapshotListener(
        ChatRoomRecordings::query(*uid, pageSize),
        [self = QPointer<RecordingManager>(this)](const store::QuerySnapshot &snapshot) {
            if (self)
                self->handleRecordingsSnapshot(snapshot);
        },
        [](const AppError &error) { ConsoleLog::write(QStringLiteral("❌ Realtime listener error: ") + error.description()); },
        store::MetadataChanges::Include);
}

void RecordingManager::handleRecordingsSnapshot(const store::QuerySnapshot &snapshot)
{
    const bool fromCache = snapshot.metadata().fromCache;
    ConsoleLog::write(fromCache ? QStringLiteral("⚡️ Real-time update from cache (offline)")
                                : QStringLiteral("☁️ Real-time update from server (online)"));
    setIsSyncingOfflineChanges(fromCache);

    const store::Timestamp now = storeNow();
    // The changes are made on a copy and published in one step after the loop, so observers do not
    // see a half-applied snapshot.
    QList<RemoteRecording> recordings = m_remoteRecordings;
    QList<RemoteRecording> additions;
    for (const store::DocumentChange &change : snapshot.documentChanges()) {
        const QString chatId = change.document().id();
        // Built for removed rooms too, as the log line needs the file name.
        RemoteRecording recording =
            ChatRoomRecordings::recordingFrom(change.document(), ChatRoomRecordings::Duration::Zero, now);
        switch (change.type()) {
        case store::DocumentChange::Type::Removed:
            // This break leaves the switch, so the room stays in both the list and the cache.
            if (leftTheWindow(change.document(), snapshot, pageSize))
                break;
            ConsoleLog::write(QStringLiteral("❌ Recording removed: ") + recording.fileName);
            recordings.removeIf([&](const RemoteRecording &listed) { return listed.chatId == chatId; });
            m_remoteRecordingsCache.remove(chatId);
            break;
        case store::DocumentChange::Type::Modified: {
            ConsoleLog::write(QStringLiteral("✏️ Recording modified: ") + recording.fileName);
            const auto listed = std::find_if(recordings.begin(), recordings.end(),
                                             [&](const RemoteRecording &entry) { return entry.chatId == chatId; });
            // A changed room that is not in the list is not added to it, but its cache entry below
            // is still written.
            if (listed != recordings.end())
                *listed = recording;
            m_remoteRecordingsCache.insert(chatId, recording);
            break;
        }
        case store::DocumentChange::Type::Added:
            ConsoleLog::write(QStringLiteral("➕ New recording detected: ") + recording.fileName);
            // The cache entry has to be written before the record is moved into the additions.
            m_remoteRecordingsCache.insert(chatId, recording);
            additions.append(std::move(recording));
            break;
        }
    }
    // New rooms go in front of those already listed and keep the snapshot's order among
    // themselves.
    setRemoteRecordings(additions + recordings);
    if (!additions.isEmpty())
        mergeRecordings();
}

// Files a cloud record under a task and term in memory: in the cache, in the shown list if it is
// there, and in the merged library. An id that is not cached changes nothing.
void RecordingManager::updateRemoteRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                                     const std::optional<QString> &termId)
{
    // The cache is keyed by room id, so a recording id has to be searched for among the values.
    const auto cached = std::find_if(m_remoteRecordingsCache.cbegin(), m_remoteRecordingsCache.cend(),
                                     [&](const RemoteRecording &entry) { return entry.id == recordingId; });
    if (cached == m_remoteRecordingsCache.cend())
        return;
    RemoteRecording filed = *cached;
    // Both fields are overwritten, so passing no value clears the earlier one.
    filed.taskId = taskId;
    filed.termId = termId;
    m_remoteRecordingsCache.insert(filed.chatId, filed);
    QList<RemoteRecording> recordings = m_remoteRecordings;
    const auto listed = std::find_if(recordings.begin(), recordings.end(),
                                     [&](const RemoteRecording &entry) { return entry.id == recordingId; });
    if (listed != recordings.end()) {
        *listed = filed;
        setRemoteRecordings(std::move(recordings));
    }
    mergeRecordings();
    ConsoleLog::write(QStringLiteral("✅ Updated recording ") + recordingId + QStringLiteral(" metadata in cache (taskId: ")
                      + taskId.value_or(QStringLiteral("nil")) + QStringLiteral(", termId: ")
                      + termId.value_or(QStringLiteral("nil")) + QLatin1Char(')'));
}

} // namespace quorvel
