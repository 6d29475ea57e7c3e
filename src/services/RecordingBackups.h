#pragma once

#include "models/Recording.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// The copies that keep a recording's audio when its own file is lost: the
// checkpoint `.checkpoint_<file name>` beside a running recording, replaced
// every 30 s, and the emergency copy `emergency_<seconds>.m4a` made when a
// stop cannot save the recording. Everything here waits for the disk: run it
// off the main thread. Paths and folders come as arguments, so nothing here
// reads the environment from a worker thread.
class RecordingBackups
{
public:
    static constexpr auto checkpointPrefix = ".checkpoint_";

    // The checkpoint of the recording file at `recordingPath`, beside it.
    static QString checkpointPath(const QString &recordingPath);

    // Syncs the recording file, copies its first `completeBytes` (the part
    // that decodes) to a temporary name, syncs the copy, renames it over the
    // previous checkpoint and syncs the folder. Until the rename the previous
    // checkpoint stays whole, so a copy that fails part-way (a full disk)
    // loses nothing; a crash at any moment leaves the old or the new
    // checkpoint. Throws the file error.
    static void writeCheckpoint(const QString &recordingPath, qint64 completeBytes);

    // Deletes the checkpoint of the recording file at `recordingPath` (none
    // there is no failure): that file is about to hold other audio, which a
    // copy of the old must never be restored over. Throws the file error.
    static void retireCheckpoint(const QString &recordingPath);

    // Deletes the checkpoints in `folder` (and what failed copies left
    // behind), except the one of `keptFileName`. Failures are silent.
    static void removeCheckpoints(const QString &folder, const QString &keptFileName = {});

    // The checkpoint of `fileName` in `folder` when it has content: the only
    // file that may stand in for that recording.
    static std::optional<QString> checkpointFor(const QString &folder, const QString &fileName);

    // After a crash or a power cut a recording's file may be missing or
    // shorter than its last checkpoint (the checkpoint was synced, the tail
    // of the file was not): such a checkpoint is renamed over the file.
    // Returns the file names restored. Run before anything reads the folder
    // and before a recording starts.
    static QStringList recoverFromCheckpoints(const QString &folder);

    // Copies `filePath` to `emergency_<seconds>.m4a` in `folder` and returns
    // its record (a new UUID, the given start and length, "Emergency backup");
    // none when the copy fails.
    static std::optional<Recording> createEmergencyBackup(const QString &filePath, const QString &folder,
                                                          double secondsSince1970, const QDateTime &createdAt,
                                                          double duration);
};

} // namespace quorvel
