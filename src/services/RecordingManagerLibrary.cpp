// The library side of the recordings store: the cloud recordings of the
// signed-in account's session, followed whenever a session begins or ends,
// and the refresh that reads the folder and the cloud and merges them.

#include "RecordingManager.h"

#include "AccountSession.h"
#include "SessionManager.h"

#include "models/NotificationNames.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"
#include "platform/system/NotificationCenter.h"

#include <QPointer>

namespace quorvel {

// Presents the current session's cloud list as part of the recordings store and keeps the merged
// library up to date with it. Session changes pass through followSession to setCloudRecordings,
// which moves the signal connections from the old list to the new one. The getters read through
// m_cloud and fall back to fixed values without it, so callers need no session check.
// refreshRecordings merges once after the folder scan and again after the cloud read. Its awaits
// can outlast the manager, so a QPointer is tested before members are used again.
void RecordingManager::observeNetwork(NotificationCenter &notifications)
{
    notifications.addObserver(QString(NotificationNames::networkDidBecomeReachable), this,
                              [this](const QVariantMap &) { handleNetworkReachable(); });
}

// The signal only reports later changes, so a session that is already there is taken by hand. The
// lambda may hold sessions by reference because the connection ends with its sender. No merge runs
// here; the list shows with the next one.
void RecordingManager::followSessions(SessionManager &sessions)
{
    connect(&sessions, &SessionManager::sessionChanged, this, [this, &sessions] { followSession(sessions.session()); });
    if (AccountSession *session = sessions.session())
        setCloudRecordings(session->cloudRecordings());
}

// A null session means nobody is signed in, and the cloud list is then dropped as well.
void RecordingManager::followSession(AccountSession *session)
{
    CloudRecordings *cloud = session ? session->cloudRecordings() : nullptr;
    // The same list again needs no reconnecting and no new merge.
    if (cloud == m_cloud)
        return;
    setCloudRecordings(cloud);
    mergeRecordings();
}

// Swaps the list between two readings of the cloud state and announces just the properties whose
// values differ.
void RecordingManager::setCloudRecordings(CloudRecordings *cloud)
{
    // Must be read before m_cloud changes, since the getters behind it go through that pointer.
    const CloudState before = cloudState();
    // Without this, a list that lives on after its session would still send its changes through
    // this manager.
    if (m_cloud)
        disconnect(m_cloud, nullptr, this, nullptr);
    m_cloud = cloud;
    if (m_cloud) {
        connect(m_cloud, &CloudRecordings::remoteRecordingsChanged, this, &RecordingManager::remoteRecordingsChanged);
        connect(m_cloud, &CloudRecordings::isLoadingPageChanged, this, &RecordingManager::isLoadingPageChanged);
        connect(m_cloud, &CloudRecordings::hasMorePagesChanged, this, &RecordingManager::hasMorePagesChanged);
        connect(m_cloud, &CloudRecordings::isSyncingOfflineChangesChanged, this,
                &RecordingManager::isSyncingOfflineChangesChanged);
        connect(m_cloud, &CloudRecordings::mergeNeeded, this, &RecordingManager::mergeRecordings);
    }
    // Going from no list to one without further pages, for example, turns hasMorePages from true
    // to false, and that signal is sent although the new list itself changed nothing.
    const CloudState after = cloudState();
    if (after.remoteRecordings != before.remoteRecordings)
        emit remoteRecordingsChanged();
    if (after.isLoadingPage != before.isLoadingPage)
        emit isLoadingPageChanged();
    if (after.hasMorePages != before.hasMorePages)
        emit hasMorePagesChanged();
    if (after.isSyncingOfflineChanges != before.isSyncingOfflineChanges)
        emit isSyncingOfflineChangesChanged();
}

RecordingManager::CloudState RecordingManager::cloudState() const
{
    return {remoteRecordings(), isLoadingPage(), hasMorePages(), isSyncingOfflineChanges()};
}

const QList<RemoteRecording> &RecordingManager::remoteRecordings() const
{
    // Returned by reference, so the empty list has to outlive the call.
    static const QList<RemoteRecording> none;
    return m_cloud ? m_cloud->remoteRecordings() : none;
}

const QMap<QString, RemoteRecording> &RecordingManager::remoteRecordingsCache() const
{
    static const QMap<QString, RemoteRecording> none;
    return m_cloud ? m_cloud->remoteRecordingsCache() : none;
}

std::optional<QDateTime> RecordingManager::lastFetchTime() const
{
    return m_cloud ? m_cloud->lastFetchTime() : std::nullopt;
}

bool RecordingManager::isLoadingPage() const
{
    return m_cloud && m_cloud->isLoadingPage();
}

bool RecordingManager::hasMorePages() const
{
    // Unlike the other two flags, this one is true while there is no cloud list.
    return !m_cloud || m_cloud->hasMorePages();
}

bool RecordingManager::isSyncingOfflineChanges() const
{
    return m_cloud && m_cloud->isSyncingOfflineChanges();
}

// Nothing queues offline changes for replay: writes made offline are kept
// and sent by the store itself, so coming back online needs no work here.
void RecordingManager::handleNetworkReachable()
{
    ConsoleLog::write(
        QStringLiteral("🔄 Network is back online; nothing is queued here (the store sends offline writes itself)"));
}

QCoro::Task<> RecordingManager::refreshRecordings(bool loadMore, bool force)
{
    assertMainThread();
    const Clock &clock = Environment::current().clock();
    // Neither paging nor a forced refresh may be answered from the cache.
    if (!loadMore && !force && m_cloud && m_cloud->showCacheInsteadOfReading(clock.nowDateTime())) {
        mergeRecordings();
        co_return;
    }
    if (!loadMore) {
        if (m_cloud)
            m_cloud->beginFreshRead();
        ConsoleLog::write(QStringLiteral("🆕 Fresh fetch: reset pagination, keeping cache for instant display"));
    }
    if (isLoadingPage()) {
        ConsoleLog::write(QStringLiteral("⏸️ Skipping fetch - already loading page"));
        co_return;
    }
    QPointer<RecordingManager> self(this);
    // Paging reads the cloud alone; the folder is not scanned again.
    if (loadMore) {
        auto fetching = fetchRemoteRecordings(true);
        co_await fetching;
        if (self)
            mergeRecordings();
        co_return;
    }

    auto reloading = m_local.reload();
    co_await reloading;
    if (!self)
        co_return;
    if (m_cloud)
        m_cloud->showCacheWhileReading();
    // Shows the scanned folder and any cached cloud items before the slower cloud read begins.
    mergeRecordings();

    // The read belongs to the account signed in now; another account's
    // cloud list gets no stamp from it.
    const QPointer<CloudRecordings> cloud = m_cloud;
    auto fetching = fetchRemoteRecordings(false);
    co_await fetching;
    if (!self)
        co_return;
    mergeRecordings();
    if (cloud && cloud == m_cloud)
        cloud->markFetched(Environment::current().clock().nowDateTime());
}

QCoro::Task<> RecordingManager::fetchRemoteRecordings(bool loadMore)
{
    assertMainThread();
    if (!m_cloud)
        co_return;
    // Nothing of the manager is used after this await, so no guard is needed.
    auto fetching = m_cloud->fetchRemoteRecordings(loadMore);
    co_await fetching;
}

void RecordingManager::updateRemoteRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                                     const std::optional<QString> &termId)
{
    assertMainThread();
    if (m_cloud)
        m_cloud->updateRemoteRecordingMetadata(recordingId, taskId, termId);
}

} // namespace quorvel
