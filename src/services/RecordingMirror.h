#pragma once

#include "MirrorCopies.h"
#include "MirrorFileWork.h"

#include "models/Recording.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class HeldFile;
class SyncFolder;
class SyncFolderWatcher;

// The recordings folder mirrored into the sync folder (SyncFolder): the
// upload of a saved recording, the copy back of one whose local file is
// missing, the two-way sync before every scan of the recordings folder,
// the upload of what the sync folder lacks in batches at start-up, and the
// removal of a deleted recording's copy. The file work is MirrorFileWork's,
// run off the main thread one job at a time, so a slow, full or unplugged
// folder never holds up the window and two jobs never copy the same file.
//
// A folder that is not set does nothing; one that is unavailable is looked
// at again before each sync, and a copy that fails makes it look again, so
// a folder that went away shows as unavailable with its reason. Local files
// are never touched by a failure here. Main thread only.
class RecordingMirror : public QObject
{
    Q_OBJECT
public:
    static constexpr int uploadBatchSize = 5;
    static constexpr std::chrono::seconds batchPause{1};
    // Deletions made here while the sync folder was away, done at the next sync.
    static constexpr auto pendingDeletionsKey = "syncFolderPendingDeletions";
    // Recordings whose file was replaced here and whose sync folder copy
    // is still the old file, replaced at the next sync.
    static constexpr auto pendingReplacementsKey = "syncFolderPendingReplacements";

    // `folder` outlives the mirror.
    explicit RecordingMirror(SyncFolder &folder, QObject *parent = nullptr);
    ~RecordingMirror() override;

    SyncFolder &folder() { return m_folder; }

    // The recording being captured: never mirrored until it is saved.
    void setFileInProgress(const QString &fileName) { m_fileInProgress = fileName; }

    // Looks at the folder and watches it; each burst of changes there then
    // asks for a library reload (`folderUpdated`).
    QCoro::Task<> prepare();
    // The two-way sync; never throws, does nothing without a usable folder.
    QCoro::Task<> syncRecordingFolders();
    // Copies the saved `recording` into the sync folder. Throws AppError
    // ("Sync folder not set", "Sync folder not available", "Source file not
    // found", or the file error).
    QCoro::Task<> uploadRecording(Recording recording);
    // Copies the sync folder's copy of `recording` back when the local file
    // is missing; never throws.
    QCoro::Task<> ensureLocalCopy(Recording recording);
    // Uploads the `recordings` the sync folder lacks, `uploadBatchSize` at a
    // time with `batchPause` after each batch; never throws.
    QCoro::Task<> uploadMissing(QList<Recording> recordings);
    // Removes the sync folder's copy of a deleted recording (the file
    // recorded as its copy, while it holds its bytes: MirrorCopies) and
    // marks it deleted there; while the folder is away this is kept for
    // the next sync that finds that same folder. Never throws.
    QCoro::Task<> deleteMirroredCopy(QString fileName);
    // Replaces the local file `fileName` by awaiting `swap`'s task, then
    // its copy in the sync folder (kept for the next sync while the folder
    // is away). Meanwhile no sync takes that name on either side, so the new
    // file and the old copy never meet as a clash. Throws what `swap` throws.
    QCoro::Task<> replaceFile(QString fileName, std::function<QCoro::Task<>()> swap);
    // The sync folder's copy of a recording: its path there, which names it
    // (and which the player watches while the copy is still arriving), and
    // the file itself, opened through the held folders, which is what is
    // read: whatever the name leads to later is never read in its place.
    struct MirroredCopy
    {
        QString path;
        std::shared_ptr<const HeldFile> file;
    };
    // The sync folder's copy of `fileName` when it has one (complete or
    // still arriving); none without a usable folder.
    QCoro::Task<std::optional<MirroredCopy>> mirroredCopyOf(QString fileName);

signals:
    // The sync folder changed: the library should be read again.
    void folderUpdated();

private:
    std::optional<MirrorFileWork::Folders> usableFolders();
    QCoro::Task<bool> lookIfNeeded();
    void handleReport(const MirrorFileWork::SyncReport &report);
    MirrorFileWork::Pending pending() const;
    static QStringList pendingNames(const char *key);
    static void setPendingNames(const char *key, const QStringList &names);

    SyncFolder &m_folder;
    SyncFolderWatcher *m_watcher = nullptr;
    MirrorCopies m_copies;
    std::shared_ptr<QMutex> m_diskLock = std::make_shared<QMutex>();
    QString m_fileInProgress;
    // Files being replaced here: read by each sync job as it starts, so one
    // that waited for the disk does not take a name replaced meanwhile.
    struct Replacing
    {
        QMutex mutex;
        QStringList names;
    };
    std::shared_ptr<Replacing> m_replacing = std::make_shared<Replacing>();
};

} // namespace quorvel
