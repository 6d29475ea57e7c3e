#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quorvel {

// The blocking file work of the sync folder's mirror of the recordings
// folder, run off the main thread by RecordingMirror, one job at a time.
//
// Only audio files (.m4a, .mp3, .wav in any letter case) that are not
// hidden and are regular files take part: others write into the sync
// folder, so a link (to anything), a folder, a FIFO or a device there is
// treated as absent, in both directions, and nothing here ever reads,
// writes or creates through a link. Every copy goes to a hidden staging name in the target
// folder and is then renamed without replacing anything, so neither this
// app nor a sync client ever sees a half-copied file under its final name.
// Nothing is ever overwritten: when the target name holds a different file
// (a clash), the incoming copy gets the next free name ("Talk 2.m4a") and
// both files stay; two files are the same when their sizes are equal
// (same name) or, across names, when their sizes and SHA-256 hashes are.
// Every job works within the folders it opened at its start (Folders).
// A file of the sync folder is copied in only once complete
// (FileSettling). A recording deleted on any computer leaves a marker in
// the deletions folder, and no computer copies that name back into the sync
// folder or out of it; copies other computers still hold stay there.
// Failures throw AppError naming the file.
class MirrorFileWork
{
public:
    static constexpr auto stagingPrefix = ".syncing_";
    static constexpr auto deletionMarkerSuffix = ".deleted";

    // The places each job opens once, at its start: this computer's
    // recordings folder `<local>/Recordings`, and the sync folder's
    // `Documents/Recordings` and `Documents/Deleted Recordings` (the
    // deletion markers). Below `local` and `sync` (trusted, chosen by the
    // user or the app) each folder is opened one name at a time, never
    // through a link; a link there, or one swapped in between two jobs,
    // fails the job before anything is read, written or deleted, and the
    // job then works only relative to the folders it opened.
    struct Folders
    {
        QString local; // this computer's documents folder
        QString sync;  // the chosen sync folder
    };

    // Work this computer owes the sync folder, kept while it was away.
    struct Pending
    {
        QStringList deletions;    // recordings deleted here
        QStringList replacements; // recordings whose file was replaced here
    };

    struct SyncReport
    {
        QStringList downloaded;        // new local files, by their names here
        QStringList uploaded;          // new files in the sync folder, by their names there
        QStringList keptBoth;          // incoming copies that got a free name beside a different file
        QStringList waiting;           // sync folder files still being written
        QStringList deletionsRecorded; // pending deletions now done in the sync folder
        QStringList replacementsDone;  // pending replacements now done in the sync folder
        QStringList failures;          // one line per file that could not be copied
    };

    // Both ways: every audio file only one side has is copied to the other,
    // but `skipped` (on neither side: the recording in progress, a file
    // being replaced), names a marker says were
    // deleted, files the other side holds under another name, and sync
    // folder files still being written at `now`. Files with the same name
    // and different sizes keep both, each side getting the other's under a
    // free name. First does the `pending` work (made here while the folder
    // was away). A file that cannot be copied is reported and the rest go
    // on; throws only when a folder cannot be listed.
    static SyncReport syncFolders(const Folders &folders, const Pending &pending, const QStringList &skipped,
                                  const QDateTime &now);

    // Copies the local recording `fileName` into the sync folder and clears
    // a deletion marker of its name (it is a new file); nothing when the
    // same file is there already. Returns its name in the sync folder.
    static QString upload(const QString &fileName, const Folders &folders);

    // Copies the sync folder's `fileName` into the local folder when the
    // local file is missing and the sync folder's is complete at `now`;
    // true when it copied.
    static bool ensureLocalCopy(const QString &fileName, const Folders &folders, const QDateTime &now);

    // The local file `fileName` was replaced by a new version (a smaller
    // encoding): it replaces the sync folder's copy of that name, which
    // would otherwise clash with it. Nothing when the sync folder has no
    // such file or the same one already.
    static void replaceCopy(const QString &fileName, const Folders &folders);

    // Leaves the deletion marker of `fileName` (one there already, of any
    // kind, counts as left; nothing is written through a link), then removes the sync
    // folder's copy (a missing one counts as removed).
    static void deleteCopy(const QString &fileName, const Folders &folders);

    // The audio files of the sync folder, by name.
    static QStringList mirroredNames(const Folders &folders);
    // The names the sync folder's markers say were deleted.
    static QStringList deletedNames(const Folders &folders);
    // Whether the sync folder has the regular file `fileName`; false when
    // the folder cannot be used.
    static bool hasCopy(const QString &fileName, const Folders &folders);
};

} // namespace quorvel
