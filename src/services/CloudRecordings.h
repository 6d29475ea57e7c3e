#pragma once

#include "models/RemoteRecording.h"
#include "platform/store/ListenerRegistration.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

namespace store {
class DocumentStore;
class Query;
class QuerySnapshot;
} // namespace store

// The recordings of ONE account's chat rooms: the one-shot read (the store's
// local cache first, then the server), the live listener on all of them, the cache of every record seen, by chat id,
// and the throttle of unforced reads. It belongs to the uid it is made for: whoever holds it destroys it at sign-out or
// when another account signs in, and with it the list, the cache and the listener, so the next account never sees them.
// A read that ends after its destruction is dropped. A recording the user deleted is forgotten for good: its chat room
// stays in the store, but its id is kept in the account's deleted recordings and never listed again. Main thread only;
// every published value notifies only when it changes.
class CloudRecordings : public QObject
{
    Q_OBJECT
public:
    // An unforced refresh reads the cloud at most this often while records
    // are cached.
    static constexpr std::chrono::seconds minRefreshInterval{30};
    // The library's page: the whole list is read at once, and the live
    // listener follows every listed room, whatever its age.
    static constexpr int pageSize = 20;

    // Starts the live listener on `uid`'s rooms in `store`, which outlives
    // the object.
    CloudRecordings(QString uid, store::DocumentStore &store, QObject *parent = nullptr);
    ~CloudRecordings() override;

    const QString &uid() const { return m_uid; }
    store::DocumentStore &store() const { return m_store; }
    // The records as last read or changed by the listener, newest first.
    const QList<RemoteRecording> &remoteRecordings() const { return m_remoteRecordings; }
    // Every record seen, by chat id.
    const QMap<QString, RemoteRecording> &remoteRecordingsCache() const { return m_remoteRecordingsCache; }
    const std::optional<QDateTime> &lastFetchTime() const { return m_lastFetchTime; }
    bool isLoadingPage() const { return m_isLoadingPage; }
    // The whole list is read at once: true only from a fresh read until its read ends.
    bool hasMorePages() const { return m_hasMorePages; }
    // The data shown last came from the store's local cache.
    bool isSyncingOfflineChanges() const { return m_isSyncingOfflineChanges; }

    // For an unforced refresh: when records are cached and were read less
    // than minRefreshInterval before `now`, shows the cache and returns true
    // (no read is due).
    bool showCacheInsteadOfReading(const QDateTime &now);
    // A fresh read begins: paging reopens.
    void beginFreshRead();
    // Shows the cached records while a read runs.
    void showCacheWhileReading();
    // Stamps the end of a refresh's read.
    void markFetched(const QDateTime &now);

    // Reads the rooms, the local cache first; when it has rooms they show at
    // once and the server read follows in the background. Failures are
    // logged and keep the data shown. `loadMore` reads nothing: the whole
    // list is read at once.
    QCoro::Task<> fetchRemoteRecordings(bool loadMore);
    // Files the cached record of `recordingId` under the group and term
    // (none clears them); no change when it is not cached.
    void updateRemoteRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                       const std::optional<QString> &termId);
    // Gives the cached record of `recordingId` (the room `chatId` when it is
    // cached) the room's title and summary as the recording window saw them,
    // each when it is more than white space, so the library shows them at
    // once, before the listener delivers them. True when the record
    // changed; the caller merges.
    bool updateRemoteRecordingInfo(const QString &recordingId, const std::optional<QString> &chatId,
                                   const std::optional<QString> &title, const std::optional<QString> &summary);

    // Takes the record of `recordingId` out of the list and the cache at once
    // and stores the id under the account's deleted recordings, so that no
    // later read, listener delivery or start of the application lists its
    // chat room again. A failed write is logged; the id stays out for as
    // long as this object lives.
    QCoro::Task<> forgetRecording(QString recordingId);
    // Whether the user deleted the recording `recordingId` (its room stays,
    // and so do the action items made from it).
    bool isForgotten(const QString &recordingId) const { return m_forgottenIds.contains(recordingId); }

signals:
    void remoteRecordingsChanged();
    void isLoadingPageChanged();
    void hasMorePagesChanged();
    void isSyncingOfflineChangesChanged();
    // The records changed in a way the library list shows at once: a read
    // applied, a room added, a record filed. A modification or removal by
    // the listener alone waits for the next merge.
    void mergeNeeded();
    // A recording was deleted, or the deleted ones were read: isForgotten
    // may answer differently.
    void forgottenRecordingsChanged();

private:
    // Reads the stored ids of deleted recordings and drops their records.
    QCoro::Task<> loadForgottenRecordings();
    // Removes the records of forgotten ids from the list and the cache.
    void dropForgottenRecordings();
    // Applies `change` to the cached record (by chat id when given and
    // cached, else by recording id) and to its entries in the list; false
    // when none is cached.
    bool amendRecord(const QString &recordingId, const std::optional<QString> &chatId,
                     const std::function<void(RemoteRecording &)> &change);
    void startListener();
    void handleRecordingsSnapshot(const store::QuerySnapshot &snapshot);
    void applyRemoteSnapshot(const store::QuerySnapshot &snapshot);
    QCoro::Task<> refreshRemoteFromServer(store::Query query);

    void setRemoteRecordings(QList<RemoteRecording> recordings);
    void setIsLoadingPage(bool value);
    void setHasMorePages(bool value);
    void setIsSyncingOfflineChanges(bool value);

    const QString m_uid;
    store::DocumentStore &m_store;
    QList<RemoteRecording> m_remoteRecordings;
    QMap<QString, RemoteRecording> m_remoteRecordingsCache;
    std::optional<QDateTime> m_lastFetchTime;
    QSet<QString> m_forgottenIds;
    // The stored ids have been read once; until then every read reads them first.
    bool m_forgottenIdsLoaded = false;
    bool m_isLoadingPage = false;
    bool m_hasMorePages = true;
    bool m_isSyncingOfflineChanges = false;
    store::ListenerRegistration m_recordingsListener;
};

} // namespace quorvel
