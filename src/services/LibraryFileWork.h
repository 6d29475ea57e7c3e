#pragma once

#include "models/Recording.h"

#include <QDateTime>
#include <QString>

namespace quorvel {

// The blocking file work behind importing and deleting library items, run
// off the main thread by RecordingManager. Every failure throws AppError
// with the domain "RecordingManager" and a description a person can act on.
class LibraryFileWork
{
public:
    // Copies the audio file `sourcePath` into `folder` under its own name,
    // or under "<name> 2.<ext>", "<name> 3.<ext>", ... when that name is
    // taken: an existing recording is never replaced. The copy streams
    // through a hidden staging file, so a large file is never held in memory
    // and the scan never lists a half-copied one; it becomes visible only
    // once whole, private and synced. A file that is not audio the library
    // can read leaves nothing behind. The record's id is the new file's base
    // name, as the folder scan names it.
    static Recording importAudioFile(const QString &sourcePath, const QString &folder, const QDateTime &now);

    // Deletes the recording `fileName` of `folder`: the audio first (a
    // failure there throws and deletes nothing else), then its checkpoint
    // copy. A missing audio file counts as deleted. A name that is not a
    // plain file name is refused.
    static void deleteRecordingFiles(const QString &fileName, const QString &folder);

    // The first name for `fileName` that nothing in `folder` uses.
    static QString uniqueFileName(const QString &fileName, const QString &folder);
};

} // namespace quorvel
