#pragma once

#include "models/Recording.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvel {

// The blocking file work behind importing and deleting library items, run
// off the main thread by RecordingManager. Every failure throws AppError
// with the domain "RecordingManager" and a description a person can act on.
//
// An imported recording keeps its file's name but gets a fresh UUID as its
// id, kept beside it in the hidden file `.id_<file name>`: a file's name is
// easy to guess, and a recording's id picks its chat room. Every other file
// of the folder is called by its base name (a capture's is its UUID).
class LibraryFileWork
{
public:
    static constexpr auto idFilePrefix = ".id_";
    static constexpr auto titleFilePrefix = ".title_";

    // Copies the audio file `sourcePath` into `folder` under its own name,
    // or under "<name> 2.<ext>", "<name> 3.<ext>", ... when that name is
    // taken: an existing recording is never replaced. The copy streams
    // through a hidden staging file, so a large file is never held in memory
    // and the scan never lists a half-copied one; it becomes visible only
    // once whole, private and synced. A file that is not audio the library
    // can read leaves nothing behind. The record's id is a new UUID, written
    // to the file's id file, so the folder scan calls it the same.
    static Recording importAudioFile(const QString &sourcePath, const QString &folder, const QDateTime &now);

    // The id of the recording in the audio file `audioPath`: the UUID its id
    // file holds, else (no id file, or one that holds no UUID) the file's
    // base name.
    static QString recordingIdOf(const QString &audioPath);

    // The title given to the recording in `audioPath` on this computer, kept
    // in its hidden title file `.title_<file name>` (a recording without a
    // chat room has no other place for it); none without one.
    static std::optional<QString> storedTitleOf(const QString &audioPath);
    // Keeps `title` in the title file of the recording in `audioPath`,
    // replaced in one step, 0600. Throws AppError (domain "FileManager").
    static void storeTitle(const QString &audioPath, const QString &title);

    // Deletes the recording `fileName` of `folder`: the audio first (a
    // failure there throws and deletes nothing else), then its checkpoint
    // copy, its id file and its title file. A missing audio file counts as deleted. A name
    // that is not a plain file name is refused.
    static void deleteRecordingFiles(const QString &fileName, const QString &folder);

    // The first name for `fileName` that nothing in `folder` uses.
    static QString uniqueFileName(const QString &fileName, const QString &folder);

private:
    static QString idFilePath(const QString &audioPath);
    static QString titleFilePath(const QString &audioPath);
    static QString sideFilePath(const QString &audioPath, const char *prefix);
};

} // namespace quorvel
