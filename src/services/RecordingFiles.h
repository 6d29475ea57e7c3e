#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>

namespace quorvel {

// The recordings folder on disk: where it is, that only the user can read
// what is in it, and that what must survive a crash or a power cut reaches
// the disk. Recordings are private speech: the folder is 0700 and every file
// the app writes there 0600, whatever the umask. Only `folder`,
// `createFolder` and `isAudioFileName` belong on the main thread; the rest
// wait for the disk and run off it. Failures throw AppError with the domain
// "FileManager", the errno value as the code and a description naming the file.
class RecordingFiles
{
public:
    // The folder's name in the documents folder.
    static constexpr auto folderName = "Recordings";
    // `<documents>/Recordings`, read afresh from the environment each time.
    static QString folder();
    static QString pathOf(const QString &fileName);
    // Creates the folder when missing and makes it the user's alone (also an
    // existing one a release before this left readable by others); failures
    // are logged.
    static void createFolder();
    // .m4a, .mp3 or .wav in any letter case.
    static bool isAudioFileName(const QString &name);
    // When the recording `fileName` was made: the start the recorder put in
    // its name (seconds since 1970, "1797527820.25.m4a"), else the file's
    // creation date (FileManager::creationDate). A copy from another
    // computer is thereby dated by the recording, never by the copy. A
    // name's time later than the file's own times (by more than a minute)
    // is no recorder's: the file's date counts. None when neither can be read.
    static std::optional<QDateTime> recordedAt(const QString &path);
    // .mp4, .mov, .mkv or .webm in any letter case: imported as their sound.
    static bool isVideoFileName(const QString &name);

    // `name` when the file system takes it as one name (at most 255 bytes),
    // else its longest head that leaves room for "~" and 16 hex digits of a
    // hash of the whole name. For the app's own files beside a recording
    // (`.id_<file name>`, its title, checkpoint and temporary names), which
    // a long file name would push past the limit: the same name always gives
    // the same result, and a name that fits is kept as it is, so every such
    // file written before stays readable.
    static QString fittingName(const QString &name);
    // `head` + `tail`, the head cut (at a character) as far as needed for
    // the whole to be one name the file system takes; `tail` is kept whole.
    static QString fitted(const QString &head, const QString &tail);

    // Removes the files `<prefix><UUID>.<ext>` of `folder` last written
    // before `startedAt`, the start of this run: the private copies imports
    // make for their own time, which a crash or a kill left behind. Only one
    // running copy of the app uses the folder, so a copy written before it
    // started belongs to no import under way; any other name is left alone.
    static void removeAbandonedCopies(const QString &folder, const QString &prefix, const QDateTime &startedAt);

    // Read and write for the user, nothing for anyone else.
    static void restrictToOwner(const QString &path);
    // Gives the file `path` the modification time `date` (its access time
    // stays): a new file that takes an older one's place keeps the date
    // recordedAt() read from the older one, here and in the copies a sync
    // carries, which keep the modification time.
    static void keepDate(const QString &path, const QDateTime &date);
    // Flushes the file's data to the disk: syncing any descriptor of a file
    // flushes the file, so one opened by its path will do.
    static void syncFile(const QString &path);
    // Flushes the folder's entries, so a rename or a new name in it survives
    // a power cut.
    static void syncFolder(const QString &folder);
    // Renames `from` over `to` in one step (readers see the old file or the
    // new one, never none) and syncs their folder. Throws only when the
    // rename fails; a folder that cannot be synced is logged.
    static void renameOver(const QString &from, const QString &to);
    // Replaces `path` in one step by a new file holding `bytes`, the user's
    // alone from its first byte. Not synced: for small notes whose loss in a
    // power cut costs a retyping, never audio.
    static void replacePrivately(const QString &path, const QByteArray &bytes);
    // Copies the first `maxBytes` of `source` (all when negative) to the new
    // file `target`, private and synced; a failed copy leaves no target.
    // `stop`, set from another thread, ends the copy (see FileManager::copyFile).
    static void copyPrivately(const QString &source, const QString &target, qint64 maxBytes = -1,
                              const std::atomic_bool *stop = nullptr);
};

} // namespace quorvel
