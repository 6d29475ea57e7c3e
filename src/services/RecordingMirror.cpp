/*
 * Bridges the recording library on the main thread and the file jobs of MirrorFileWork on worker
 * threads. Each operation is a coroutine: it takes a snapshot of the folders and names it needs,
 * awaits a job built from copies, then books the result in m_copies and the preferences. A
 * QPointer taken before the first wait tells it afterwards whether the mirror still exists.
 * Deletions and replacements that could not be carried out stay in the preferences under two keys,
 * are handed to the next sync, and are struck off when its report names them as done.
 */
#include "RecordingMirror.h"

#include "platform/clouddrive/FileSettling.h"
#include "platform/clouddrive/SyncFolder.h"
#include "platform/clouddrive/SyncFolderWatcher.h"
#include "platform/files/FileManager.h"
#include "platform/files/HeldFile.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"
#include "platform/system/OffThread.h"

#include <QMutexLocker>
#include <QPointer>

#include <cmath>
#include <exception>
#include <utility>

namespace quorvel {

namespace {

void log(const QString &line)
{
    ConsoleLog::write(line);
}

// The file of a deleted recording's name in the sync folder is another one.
void logLeftAlone(const QString &fileName)
{
    log(QStringLiteral("⚠️ Kept %1 in the sync folder: it is not the deleted recording's copy").arg(fileName));
}

// Uses the recordingManager domain, which uploadRecording tells apart from other errors: these
// failures are not reported as trouble with the folder.
[[noreturn]] void failUpload(const QString &reason)
{
    throw AppError(errorDomain::recordingManager, -1, reason);
}

// Runs `work` with the mirror's disk to itself: one job at a time.
template<typename Work>
auto oneAtATime(std::shared_ptr<QMutex> lock, Work work)
{
    // The closure owns a share of the mutex, so a job still running when the mirror is destroyed
    // does not unlock freed memory. Waiting for the lock happens on the worker thread, not in the
    // caller.
    return [lock = std::move(lock), work = std::move(work)] {
        QMutexLocker locker(lock.get());
        return work();
    };
}

template<typename Replacing>
auto syncJob(MirrorFileWork::Folders folders, MirrorFileWork::Pending pending, QString inProgress,
             std::shared_ptr<Replacing> replacing, QDateTime now)
{
    // Captures copies only, as the job runs on another thread while the mirror's own members may
    // change. The list of names being replaced is the exception: it is shared, and read under its
    // mutex.
    return [=] {
        QStringList skipped;
        {
            // Held just long enough to copy the names. replaceFile takes the same mutex on its own
            // thread and would otherwise be stuck there for the whole sync.
            QMutexLocker locker(&replacing->mutex);
            skipped = replacing->names;
        }
        // An empty name means no capture was under way when the sync was requested.
        if (!inProgress.isEmpty())
            skipped.append(inProgress);
        return MirrorFileWork::syncFolders(folders, pending, skipped, now);
    };
}

auto uploadJob(QString fileName, MirrorFileWork::Folders folders)
{
    return [=] { return MirrorFileWork::upload(fileName, folders); };
}

auto ensureJob(QString fileName, MirrorFileWork::Folders folders, QDateTime now)
{
    return [=] { return MirrorFileWork::ensureLocalCopy(fileName, folders, now); };
}

auto deleteJob(QString fileName, std::optional<MirrorCopy> copy, MirrorFileWork::Folders folders)
{
    return [=] { return MirrorFileWork::deleteCopy(fileName, copy, folders); };
}

// The names the sync folder has, and those it must not get back.
auto namesJob(MirrorFileWork::Folders folders)
{
    return [=] { return std::pair(MirrorFileWork::mirroredNames(folders), MirrorFileWork::deletedNames(folders)); };
}

auto openCopyJob(QString fileName, MirrorFileWork::Folders folders)
{
    return [=] { return MirrorFileWork::openCopy(fileName, folders); };
}

} // namespace

RecordingMirror::RecordingMirror(SyncFolder &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_watcher(new SyncFolderWatcher(folder, this))
{
    // Signal to signal: a change seen by the watcher is passed on as it is, without any work here.
    connect(m_watcher, &SyncFolderWatcher::updated, this, &RecordingMirror::folderUpdated);
}

RecordingMirror::~RecordingMirror() = default;

QCoro::Task<> RecordingMirror::prepare()
{
    QPointer<RecordingMirror> self(this);
    auto looking = m_folder.refresh();
    co_await std::move(looking);
    if (!self)
        co_return;
    if (m_folder.isAvailable())
        log(QStringLiteral("✅ Created or verified the sync folder's recordings folder exists"));
    // Started whether or not the folder was found.
    m_watcher->start();
}

std::optional<MirrorFileWork::Folders> RecordingMirror::usableFolders()
{
    // Every operation takes its folders through this check. The result is a snapshot by value, so
    // a job keeps working with the folder it was started for, even if another one is chosen
    // meanwhile.
    if (!m_folder.isAvailable() || m_folder.chosenFolder().isEmpty())
        return std::nullopt;
    return MirrorFileWork::Folders{Environment::current().paths().documentsFolder(), m_folder.chosenFolder(),
                                   m_folder.identity()};
}

// A chosen folder that is not known to be usable is looked at first: it
// may have come back since.
QCoro::Task<bool> RecordingMirror::lookIfNeeded()
{
    QPointer<RecordingMirror> self(this);
    if (!m_folder.chosenFolder().isEmpty() && !m_folder.isAvailable()) {
        auto looking = m_folder.refresh();
        co_await std::move(looking);
    }
    // False also when the mirror was destroyed during the wait. Callers can therefore read true as
    // leave to use members and to dereference usableFolders() straight away, as long as they do
    // not wait in between.
    co_return self &&usableFolders().has_value();
}

QCoro::Task<> RecordingMirror::syncRecordingFolders()
{
    QPointer<RecordingMirror> self(this);
    auto looking = lookIfNeeded();
    const bool usable = co_await std::move(looking);
    if (!usable)
        co_return;
    const MirrorFileWork::Folders folders = *usableFolders();
    MirrorFileWork::SyncReport report;
    try {
        // The pending names and the copies are read here, before the job is queued; only the names
        // being replaced are read when it starts.
        auto syncing = runOffThread(oneAtATime(
            m_diskLock,
            syncJob(folders, pending(), m_fileInProgress, m_replacing, Environment::current().clock().nowDateTime())));
        report = co_await std::move(syncing);
    } catch (const AppError &error) {
        log(QStringLiteral("⚠️ Error reading the sync folder: ") + error.description());
        // The error is logged even if the mirror is gone, but m_folder is a member and needs the
        // check.
        if (self)
            m_folder.reportTrouble();
        co_return;
    }
    if (self)
        handleReport(report);
}

// Applies a finished sync to the mirror's state, on the thread that owns it. The order of the log
// lines is free, but the copies and pending names must be settled here, or the next sync would be
// given work that is already done.
void RecordingMirror::handleReport(const MirrorFileWork::SyncReport &report)
{
    for (const QString &name : report.downloaded)
        log(QStringLiteral("📥 Copied from the sync folder: ") + name);
    for (const QString &name : report.uploaded)
        log(QStringLiteral("⬆️ Copied to the sync folder: ") + name);
    for (const QString &name : report.keptBoth)
        log(QStringLiteral("⚠️ A different file had the same name; kept both, the copy as: ") + name);
    for (const QString &name : report.waiting)
        log(QStringLiteral("⏳ Still arriving in the sync folder: ") + name);
    for (const QString &failure : report.failures)
        log(QStringLiteral("❌ Sync folder copy failed: ") + failure);
    for (const QString &name : report.leftAlone)
        logLeftAlone(name);
    m_copies.update(report.copiesFound, report.copiesLost, report.deletionsRecorded);
    // Such a name has no QString that opens the file again: it cannot be
    // copied under its own bytes, so the user is asked to rename it.
    m_folder.setNotice(report.undecodable.isEmpty()
                           ? QString()
                           : localized(QStringLiteral("Not synced, as their names are not UTF-8: %1. Rename them "
                                                      "to sync them."))
                                 .arg(report.undecodable.join(QStringLiteral(", "))));
    for (const auto &[key, done] : {std::pair(pendingDeletionsKey, &report.deletionsRecorded),
                                    std::pair(pendingReplacementsKey, &report.replacementsDone)}) {
        if (done->isEmpty())
            continue;
        // Read afresh rather than taken from the sync's snapshot, so names added while it ran are
        // kept. With "a/b" handed to the sync, "c" added meanwhile and "a" done, "b/c" is written
        // back.
        QStringList left = pendingNames(key);
        for (const QString &name : *done)
            left.removeAll(name);
        setPendingNames(key, left);
    }
    // A file still arriving makes no event when it is complete: look again then.
    if (!report.waiting.isEmpty())
        m_watcher->lookAgainIn(FileSettling::quietPeriod + SyncFolderWatcher::debounceInterval);
    // Single files can fail without the sync throwing, so this covers what the catch in
    // syncRecordingFolders does not see.
    if (!report.failures.isEmpty())
        m_folder.reportTrouble();
}

// The recording is taken by value because the coroutine outlives the call: a reference could
// dangle after the first wait.
QCoro::Task<> RecordingMirror::uploadRecording(Recording recording)
{
    QPointer<RecordingMirror> self(this);
    log(QStringLiteral("⬆️ Starting sync folder upload for: ") + recording.fileName);
    if (m_folder.chosenFolder().isEmpty()) {
        log(QStringLiteral("❌ No sync folder is set - aborting upload"));
        failUpload(QStringLiteral("No sync folder is set"));
    }
    auto looking = lookIfNeeded();
    const bool usable = co_await std::move(looking);
    // A mirror destroyed during the wait also ends here, so the lines below can use members.
    if (!usable) {
        log(QStringLiteral("❌ Sync folder not available"));
        failUpload(QStringLiteral("Sync folder not available"));
    }
    const MirrorFileWork::Folders folders = *usableFolders();
    MirrorCopy copy;
    try {
        auto uploading = runOffThread(oneAtATime(m_diskLock, uploadJob(recording.fileName, folders)));
        copy = co_await std::move(uploading);
    } catch (const AppError &error) {
        log(QStringLiteral("❌ Failed to copy to the sync folder: ") + error.description());
        // Only an error from outside the recordingManager domain makes the folder be looked at
        // again.
        if (self && error.domain() != errorDomain::recordingManager)
            m_folder.reportTrouble();
        // Passed on after logging; uploadMissing catches it for each recording and goes on with
        // the next.
        throw;
    }
    // Recorded under the local name, while copy.name is the name in the sync folder, which the log
    // line below reports.
    if (self)
        m_copies.record(recording.fileName, copy);
    log(QStringLiteral("✅ Successfully copied to the sync folder as %1, local file preserved").arg(copy.name));
}

QCoro::Task<> RecordingMirror::ensureLocalCopy(Recording recording)
{
    QPointer<RecordingMirror> self(this);
    // Unlike a sync or an upload, this does not look for an unavailable folder again; it gives up
    // at once.
    if (!usableFolders())
        co_return;
    try {
        auto copying = runOffThread(oneAtATime(
            m_diskLock, ensureJob(recording.fileName, *usableFolders(), Environment::current().clock().nowDateTime())));
        const std::optional<MirrorCopy> copy = co_await std::move(copying);
        // No value means there is no copy to record, and it is not an error.
        if (copy) {
            log(QStringLiteral("📥 Ensured local copy exists: ") + recording.fileName);
            if (self)
                m_copies.record(recording.fileName, *copy);
        }
    } catch (const AppError &error) {
        log(QStringLiteral("❌ Failed to create local copy of ") + recording.fileName + QStringLiteral(": ")
            + error.description());
        if (self)
            m_folder.reportTrouble();
    }
}

QCoro::Task<> RecordingMirror::uploadMissing(QList<Recording> recordings)
{
    QPointer<RecordingMirror> self(this);
    const std::optional<MirrorFileWork::Folders> folders = usableFolders();
    if (!folders) {
        // No folder chosen is the usual case, no failure: as when nobody is
        // signed in to a cloud drive.
        if (m_folder.chosenFolder().isEmpty())
            log(QStringLiteral("No sync folder is chosen - skipping background sync"));
        else
            log(QStringLiteral("❌ Could not use the sync folder: ") + m_folder.problem());
        co_return;
    }
    QStringList present;
    QStringList deleted;
    try {
        auto listing = runOffThread(oneAtATime(m_diskLock, namesJob(*folders)));
        std::pair<QStringList, QStringList> names = co_await std::move(listing);
        present = std::move(names.first);
        deleted = std::move(names.second);
    } catch (const AppError &error) {
        log(QStringLiteral("⚠️ Error reading the sync folder: ") + error.description());
    }
    log(QStringLiteral("📊 Found %1 files already in the sync folder").arg(present.size()));
    // A recording deleted on another computer stays here but does not go back.
    QList<Recording> missing;
    for (const Recording &recording : recordings) {
        if (!present.contains(recording.fileName) && !deleted.contains(recording.fileName)
            && recording.fileName != m_fileInProgress)
            missing.append(recording);
    }
    log(QStringLiteral("📊 Found %1 local recordings that need to be uploaded to the sync folder").arg(missing.size()));
    // Rounded up so that a partial batch counts: 12 missing recordings give 12 / 5.0 = 2.4, hence
    // 3 batches of 5, 5 and 2. With none missing the loop does not run.
    const int batches = int(std::ceil(missing.size() / double(uploadBatchSize)));
    for (int batch = 0; batch < batches; ++batch) {
        const QList<Recording> slice = missing.mid(batch * uploadBatchSize, uploadBatchSize);
        log(QStringLiteral("🔄 Processing batch %1 of %2.0: %3 files").arg(batch + 1).arg(batches).arg(slice.size()));
        for (const Recording &recording : slice) {
            // Checked before each upload, as the mirror may have gone during the last upload or
            // the pause. The list and the counts are locals and stay valid.
            if (!self)
                co_return;
            try {
                auto uploading = uploadRecording(recording);
                co_await std::move(uploading);
                log(QStringLiteral("✅ Successfully synced: ") + recording.fileName);
            } catch (const AppError &error) {
                // One failed recording does not stop the batch.
                log(QStringLiteral("❌ Failed to sync ") + recording.fileName + QStringLiteral(": ")
                    + error.description());
            }
        }
        auto pausing = Environment::current().clock().sleep(batchPause);
        co_await std::move(pausing);
    }
    log(QStringLiteral("🔄 Background sync completed: attempted to upload %1 recordings").arg(missing.size()));
}

QCoro::Task<> RecordingMirror::deleteMirroredCopy(QString fileName)
{
    QPointer<RecordingMirror> self(this);
    if (m_folder.chosenFolder().isEmpty())
        co_return;
    // The record goes apart at once: a new recording may take the name.
    m_copies.markDeleted(fileName);
    auto looking = lookIfNeeded();
    const bool usable = co_await std::move(looking);
    if (usable && self) {
        try {
            // The recorded copy is looked up before the job is queued, so the worker does not
            // touch m_copies.
            auto deleting = runOffThread(
                oneAtATime(m_diskLock, deleteJob(fileName, m_copies.deletedCopyOf(fileName), *usableFolders())));
            const bool done = co_await std::move(deleting);
            if (!done)
                logLeftAlone(fileName);
            // Forgotten even when the file was left alone: that answer is final and is not tried
            // again. Only an error or an unusable folder leads on to the pending list.
            if (self)
                m_copies.forgetDeleted(fileName);
            co_return;
        } catch (const AppError &error) {
            log(QStringLiteral("Error deleting the sync folder's copy: ") + error.description());
            if (self)
                m_folder.reportTrouble();
        }
    }
    // Done at the next sync that finds the folder, so the copy cannot come back.
    if (self && !pendingNames(pendingDeletionsKey).contains(fileName))
        setPendingNames(pendingDeletionsKey, pendingNames(pendingDeletionsKey) << fileName);
}

QCoro::Task<> RecordingMirror::replaceFile(QString fileName, std::function<QCoro::Task<>()> swap)
{
    QPointer<RecordingMirror> self(this);
    // A share of its own, so the name can be taken off the list even if the mirror is destroyed
    // while the swap runs.
    const std::shared_ptr<Replacing> replacing = m_replacing;
    {
        QMutexLocker locker(&replacing->mutex);
        replacing->names.append(fileName);
    }
    std::exception_ptr failure;
    try {
        auto swapping = swap();
        co_await std::move(swapping);
    } catch (...) {
        // Held back so that the name is released on failure too; otherwise later syncs would go on
        // skipping it.
        failure = std::current_exception();
    }
    {
        QMutexLocker locker(&replacing->mutex);
        // Must come before the sync below, which would otherwise skip the very file it is meant to
        // replace. Only one entry goes, so a second replacement of the same name still running
        // keeps its own.
        replacing->names.removeOne(fileName);
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!self || m_folder.chosenFolder().isEmpty())
        co_return;
    // Kept until a sync has replaced the copy: the folder may be away now.
    if (!pendingNames(pendingReplacementsKey).contains(fileName))
        setPendingNames(pendingReplacementsKey, pendingNames(pendingReplacementsKey) << fileName);
    auto syncing = syncRecordingFolders();
    co_await std::move(syncing);
}

QCoro::Task<std::optional<RecordingMirror::MirroredCopy>> RecordingMirror::mirroredCopyOf(QString fileName)
{
    const std::optional<MirrorFileWork::Folders> folders = usableFolders();
    const std::optional<QString> mirror = m_folder.recordingsFolder();
    // The name is joined to a path below, so only a plain file name is let through.
    if (!folders || !mirror || !FileManager::isPlainFileName(fileName))
        co_return std::nullopt;
    // Runs without the disk lock, so opening a copy does not wait for a long sync or upload.
    // Everything needed from the mirror was read before, so no check follows the wait.
    auto opening = runOffThread(openCopyJob(fileName, *folders));
    std::shared_ptr<const HeldFile> file = co_await std::move(opening);
    if (!file)
        co_return std::nullopt;
    co_return MirroredCopy{*mirror + QLatin1Char('/') + fileName, std::move(file)};
}

MirrorFileWork::Pending RecordingMirror::pending() const
{
    return {pendingNames(pendingDeletionsKey), pendingNames(pendingReplacementsKey), m_copies.copies(),
            m_copies.deletedCopies()};
}

// One line of text: the names joined by "/", which no file name holds.
QStringList RecordingMirror::pendingNames(const char *key)
{
    const std::optional<QString> stored = Environment::current().preferences().stringValue(QLatin1String(key));
    // Splitting an empty text would give a list with one empty name, so it is treated like a
    // missing value.
    return stored && !stored->isEmpty() ? stored->split(QLatin1Char('/')) : QStringList();
}

void RecordingMirror::setPendingNames(const char *key, const QStringList &names)
{
    Preferences &preferences = Environment::current().preferences();
    // An empty list removes the key instead of storing an empty text.
    if (names.isEmpty())
        preferences.remove(QLatin1String(key));
    else
        preferences.setValue(QLatin1String(key), names.join(QLatin1Char('/')));
}

} // namespace quorvel

#include "moc_RecordingMirror.cpp"
