#pragma once

#include "models/Recording.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace quorvel {

// The recordings on this machine: one record per audio file of the
// recordings folder, newest first, and the changes made to them in place
// (a saved recording put first, a group filed, a file replaced). Creating it
// creates the folder. The first scan first restores recordings a crash left
// shorter than their checkpoint (RecordingBackups::recoverFromCheckpoints)
// and removes what interrupted imports left.
// Main thread only; the disk is read off it.
class LocalRecordings : public QObject
{
    Q_OBJECT
public:
    explicit LocalRecordings(QObject *parent = nullptr);

    const QList<Recording> &recordings() const { return m_recordings; }

    // A record per audio file in the folder, each file examined in parallel,
    // one per id, newest first; the listing error is logged and gives none.
    // Changes nothing here.
    QCoro::Task<QList<Recording>> reloadLocalRecordings();
    // Scans the folder into `recordings`.
    QCoro::Task<> reload();

    // Work every scan waits for first: the two-way sync with the sync
    // folder, so the scan sees what it copied in. None by default.
    void setBeforeScan(std::function<QCoro::Task<>()> step) { m_beforeScan = std::move(step); }

    // The file of the recording being captured: scans skip it until the
    // recording is saved, so an unfinished file is never listed.
    void setFileInProgress(const QString &fileName) { m_fileInProgress = fileName; }

    void insertRecording(const Recording &record);
    // Forgets the listed recording `id`; false when none has it.
    bool removeRecording(const QString &id);
    // Puts `record` in place of the listed recording with its id, as a
    // whole; false when none has it.
    bool replaceRecording(const Recording &record);
    // Files the listed recording `recordingId` under the group and term
    // (none clears them), its other fields kept; false when none has it.
    bool updateRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                 const std::optional<QString> &termId);
    // Gives the recording `recordingId`, or the one bound to `chatId`, the
    // chat title `title` when it is not empty, and keeps it beside the file
    // (LibraryFileWork::storeTitle), so a recording without a chat room keeps
    // it through scans and restarts; true when a title changed.
    bool updateChatTitle(const QString &recordingId, const std::optional<QString> &chatId,
                         const std::optional<QString> &title);
    // Puts the audio file `newFilePath` in place of `recording`'s file (same
    // name in the recordings folder, whatever the new file's own name) in one
    // step, synced, so a failure or a power cut leaves the old audio or the
    // new, and gives the listed recording of that id the new duration and
    // size. Throws the file or audio error; a file name that is not a plain
    // name in the folder is refused. The new file stays where it was when
    // the swap fails.
    QCoro::Task<> replaceRecordingFile(Recording recording, QString newFilePath);

signals:
    void recordingsChanged();

private:
    void setRecordings(QList<Recording> recordings);
    static void storeTitle(const Recording &titled);

    QList<Recording> m_recordings;
    QString m_fileInProgress;
    std::function<QCoro::Task<>()> m_beforeScan;
    bool m_recoveryStarted = false;
    // The file system's time when this run began (not the app's clock:
    // file times are compared with it); staging files older than this are
    // what an interrupted import left.
    QDateTime m_startedAt;
};

} // namespace quorvel
