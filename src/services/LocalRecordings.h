#pragma once

#include "models/Recording.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// The recordings on this machine: one record per audio file of the
// recordings folder, newest first, and the changes made to them in place
// (a saved recording put first, a group filed, a file replaced). Creating it
// creates the folder. The first scan first restores recordings a crash left
// shorter than their checkpoint (RecordingBackups::recoverFromCheckpoints).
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

    void insertRecording(const Recording &record);
    // Files the listed recording with `recording`'s id under the group and
    // term (none clears them), as `recording` otherwise is; no change when
    // no listed recording has that id.
    void updateRecordingMetadata(const Recording &recording, const std::optional<QString> &taskId,
                                 const std::optional<QString> &termId);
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
    void replaceListed(const Recording &record);

    QList<Recording> m_recordings;
    bool m_recoveryStarted = false;
};

} // namespace quorvel
