#pragma once

#include "ImportProgress.h"

#include "models/Recording.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class OpenFolder;

// The blocking file work behind importing and deleting library items, run
// off the main thread by RecordingManager. Every failure throws AppError
// with the domain "RecordingManager" and a description a person can act on.
//
// Every audio file of the folder is a recording of its own, with an id no
// other file has. An imported recording keeps its file's name but gets a
// fresh UUID as its id, kept beside it in the hidden file `.id_<file name>`:
// a file's name is easy to guess, and a recording's id picks its chat room.
// Any other file (a capture's name is its start time) is called by its base
// name, unless another file already has that id ("talk.m4a" beside
// "talk.wav"): then it gets a UUID of its own in its id file (settleIds).
// A side file whose name would pass the file system's limit on a long file
// name is named to fit (RecordingFiles::fittingName).
class LibraryFileWork
{
public:
    static constexpr auto idFilePrefix = ".id_";
    static constexpr auto titleFilePrefix = ".title_";
    static constexpr auto stagingPrefix = ".importing_";

    // Copies the audio file `sourcePath` into `folder` under its own name
    // (without leading dots: hidden names are this app's own files), or
    // under "<name> 2.<ext>", "<name> 3.<ext>", ... when that name is taken:
    // an existing recording is never replaced. The copy streams through a
    // hidden staging file of this import alone, so a large file is never
    // held in memory, the scan never lists a half-copied one and two imports
    // of one name at once never share one; it becomes visible only once
    // whole, private and synced. The record's id is a new UUID, written to
    // the file's id file before the file takes its name: creating the id
    // file claims the name, so two imports at once each get a name and a
    // recording of their own, and the scan calls the file the same. A file
    // that is not audio the library can read leaves nothing behind.
    // A video (.mp4, .mov, .mkv, .webm) is imported as its sound: the audio
    // track re-encoded into an .m4a file in the recordings' format, named
    // after the video; a video without sound is refused.
    // A `stop` requested meanwhile ends the copy within a buffer's length,
    // a video's encoding within a frame: the import fails, leaving nothing.
    static Recording importAudioFile(const QString &sourcePath, const QString &folder, const QDateTime &now,
                                     const ImportProgress::Stop *stop = nullptr);

    // The id of the recording in the audio file `audioPath`: the UUID its id
    // file holds, else (no id file, or one that holds no UUID) the file's
    // base name.
    static QString recordingIdOf(const QString &audioPath);
    // Gives each of the audio files `audioPaths` (one folder's) an id none
    // of the others has. Of files that share one, the file whose id file
    // names it keeps it, else the oldest (the one listed under it so far),
    // else the first by name; each other one gets a new UUID in its id file,
    // so it keeps its own id from then on. Failures are logged.
    static void settleIds(const QStringList &audioPaths);

    // The title given to the recording in `audioPath` on this computer, kept
    // in its hidden title file `.title_<file name>` (a recording without a
    // chat room has no other place for it); none without one.
    static std::optional<QString> storedTitleOf(const QString &audioPath);
    // Keeps `title` in the title file of the recording in `audioPath`,
    // replaced in one step, 0600. Throws AppError (domain "FileManager").
    static void storeTitle(const QString &audioPath, const QString &title);

    // Removes the staging files of imports in `folder` that were last
    // written before `startedAt`, the start of this run: only one running
    // copy uses the folder, so those are what a crash or a kill cut short.
    static void removeAbandonedImports(const QString &folder, const QDateTime &startedAt);

    // Deletes the recording `fileName` of `folder`: the audio first (a
    // failure there throws and deletes nothing else), then its checkpoint
    // copy, its id file and its title file. A missing audio file counts as deleted. A name
    // that is not a plain file name is refused.
    static void deleteRecordingFiles(const QString &fileName, const QString &folder);

    // The first name for `fileName` that nothing in `folder` uses (no audio
    // file, checkpoint or id file).
    static QString uniqueFileName(const QString &fileName, const QString &folder);
    // The same in a folder held open, never looking through a link.
    static QString uniqueFileName(const QString &fileName, const OpenFolder &folder);

private:
    static void copyForImport(const QString &sourcePath, const QString &staging, const std::atomic_bool *stop);
    // Writes the audio track of the video into `staging`, private and synced.
    static void takeSoundOf(const QString &videoPath, const QString &staging, std::stop_token stop);
    // Moves the staged import to the first free name for `wanted`, its id
    // file (holding `id`) made first; the name taken.
    static QString placeImport(const QString &staging, const QString &wanted, const QString &folder, const QString &id);
    static std::optional<QString> storedIdOf(const QString &audioPath);
    static QString idFilePath(const QString &audioPath);
    static QString titleFilePath(const QString &audioPath);
};

} // namespace quorvel
