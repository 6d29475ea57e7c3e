#pragma once

#include "MirrorCopy.h"

#include "platform/files/OpenFolder.h"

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
        // Which folder `sync` is (SyncFolder::identity): a job in another
        // folder now found under that name fails before anything is done.
        std::optional<OpenFolder::Identity> syncIdentity = std::nullopt;
    };

    // Work this computer owes the sync folder, kept while it was away.
    struct Pending
    {
        QStringList deletions;       // recordings deleted here
        QStringList replacements;    // recordings whose file was replaced here
        MirrorCopyMap copies;        // the known copies of the recordings here
        MirrorCopyMap deletedCopies; // the copies of the recordings deleted here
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
        MirrorCopyMap copiesFound;     // copies made or found now, by the recording's name here
        QStringList copiesLost;        // recordings whose record no longer holds
        QStringList leftAlone;         // files of a deleted recording's name that are not its copy
        QStringList undecodable;       // audio files not copied: their names are not UTF-8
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
    // same bytes are there already. Returns its copy there.
    static MirrorCopy upload(const QString &fileName, const Folders &folders);

    // Copies the sync folder's `fileName` into the local folder when the
    // local file is missing and the sync folder's is complete at `now`;
    // the copy it came from when it copied.
    static std::optional<MirrorCopy> ensureLocalCopy(const QString &fileName, const Folders &folders,
                                                     const QDateTime &now);

    // The local file `fileName` was replaced by a new version (a smaller
    // encoding): it replaces the recording's `copy` in the sync folder,
    // which would otherwise clash with it, and returns the new copy. None,
    // and nothing touched, when no copy is known or the file of its name
    // no longer holds its bytes (another computer's file took the name).
    static std::optional<MirrorCopy> replaceCopy(const QString &fileName, const std::optional<MirrorCopy> &copy,
                                                 const Folders &folders);

    // Removes the deleted recording's `copy` from the sync folder while it
    // still holds its bytes, after leaving its deletion marker (one there
    // already, of any kind, counts as left; nothing is written through a
    // link); a copy already gone is marked all the same. Another file of
    // that name is left alone, unmarked. Without a known copy (a recording
    // from before copies were recorded) only a name nothing holds is
    // marked. Returns false when a file was left alone.
    static bool deleteCopy(const QString &fileName, const std::optional<MirrorCopy> &copy, const Folders &folders);

    // The audio files of the sync folder, by name.
    static QStringList mirroredNames(const Folders &folders);
    // The names the sync folder's markers say were deleted.
    static QStringList deletedNames(const Folders &folders);
    // The sync folder's regular file `fileName`, opened and held for the
    // player and the transcription to read; none when the folder cannot be
    // used or the name holds no regular file.
    static std::shared_ptr<const HeldFile> openCopy(const QString &fileName, const Folders &folders);
};

} // namespace quorvel
