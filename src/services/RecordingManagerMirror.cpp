// The recordings store's side of the sync folder: the mirror joined to the
// scans, the saves and the start-up (RecordingMirror does the file work).

#include "RecordingManager.h"

#include "RecordingMirror.h"

#include "platform/clouddrive/SyncFolder.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/MainThread.h"

#include <QPointer>

namespace quorvel {

namespace {

// The scan's first step; the pointer is the coroutine's own copy.
QCoro::Task<> syncBeforeScan(QPointer<RecordingMirror> mirror)
{
    // The mirror can be destroyed between two scans; this step then ends at once.
    if (!mirror)
        co_return;
    auto syncing = mirror->syncRecordingFolders();
    co_await std::move(syncing);
}

} // namespace

void RecordingManager::useMirror(RecordingMirror &mirror)
{
    m_mirror = &mirror;
    // The stored callback keeps a guarded pointer instead of a reference, because a scan may call
    // it after the mirror is gone.
    m_local.setBeforeScan([guarded = QPointer<RecordingMirror>(&mirror)] { return syncBeforeScan(guarded); });
    connect(&mirror, &RecordingMirror::folderUpdated, this,
            [this] { detached(reloadLibrary(), QStringLiteral("Reloading the library")); });
}

QCoro::Task<> RecordingManager::setupSyncFolder()
{
    assertMainThread();
    if (!m_mirror)
        co_return;
    // The flag spans the awaits below, so a second call that arrives while the first is suspended
    // returns here.
    if (m_syncInProgress) {
        ConsoleLog::write(QStringLiteral("⚠️ Sync folder sync already in progress, skipping"));
        co_return;
    }
    m_syncInProgress = true;
    ConsoleLog::write(QStringLiteral("🔄 Starting background sync of existing recordings to the sync folder..."));
    QPointer<RecordingManager> self(this);
    const QPointer<RecordingMirror> mirror = m_mirror;
    auto preparing = mirror->prepare();
    co_await std::move(preparing);
    if (!self)
        co_return;
    // The manager and the mirror can each disappear during an await, so they are tested
    // separately. Without the mirror the scan and upload are skipped, but the flag is still
    // cleared and the library refreshed.
    if (mirror) {
        auto scanning = reloadLocalRecordings();
        const QList<Recording> found = co_await std::move(scanning);
        if (!self)
            co_return;
        if (mirror) {
            auto uploading = mirror->uploadMissing(found);
            co_await std::move(uploading);
            if (!self)
                co_return;
        }
    }
    // Cleared before the refresh, so a new sync can start while the list is still being read.
    m_syncInProgress = false;
    auto refreshing = refreshRecordings(false, false);
    co_await std::move(refreshing);
}

QCoro::Task<> RecordingManager::uploadSaved(Recording record)
{
    QPointer<RecordingManager> self(this);
    const QPointer<RecordingMirror> mirror = m_mirror;
    // With no folder chosen nothing is uploaded, yet the local copy below is still ensured.
    if (mirror && !mirror->folder().chosenFolder().isEmpty()) {
        try {
            auto uploading = mirror->uploadRecording(record);
            co_await std::move(uploading);
            ConsoleLog::write(QStringLiteral("✅ Recording uploaded to the sync folder"));
        } catch (const AppError &error) {
            // A failed upload is only logged; the local copy and the refresh follow all the same.
            ConsoleLog::write(QStringLiteral("❌ Failed to upload to the sync folder: ") + error.description());
        }
    }
    if (mirror) {
        auto copying = mirror->ensureLocalCopy(record);
        co_await std::move(copying);
    }
    // Tested only now, because the upload and the copy need the mirror and the record but not the
    // manager.
    if (!self)
        co_return;
    auto refreshing = refreshRecordings(false, false);
    co_await std::move(refreshing);
}

} // namespace quorvel
