#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace quorvel {

class HeldFile;
class OpenFolder;

// File operations on whole files that never replace an existing target: a
// copy or a move onto a name that is taken fails instead of destroying what
// is there. Failures throw AppError with the domain "FileManager", the errno
// value as the code and a description naming the files.
class FileManager
{
public:
    enum class HiddenFiles { Include, Skip };

    // Copies `source` to the new file `target`. With `maxBytes` >= 0 only the
    // first `maxBytes` bytes are copied (the complete part of a file that is
    // still being written). Only a regular file is copied (a link is
    // followed), opened without waiting on a FIFO. When `stop` is given and
    // set while the copy runs (from another thread), the copy ends within a
    // buffer's length, failing with ECANCELED. A failed copy leaves no target
    // behind.
    static void copyFile(const QString &source, const QString &target, qint64 maxBytes = -1,
                         const std::atomic_bool *stop = nullptr);

    // Whether a new file reaches the disk before the call returns, or the
    // caller flushes many at once (OpenFolder::flushFileSystem).
    enum class Flush { Now, ByCaller };

    // Moves the file `source` to the new name `target` (renameat2 with
    // RENAME_NOREPLACE; on file systems without it a hard link and unlink;
    // across file systems an exclusive copy and unlink).
    static void moveFile(const QString &source, const QString &target);

    static void removeFile(const QString &path);

    // True when anything has the name `path`: a dangling link too.
    static bool entryExists(const QString &path);

    // A regular file as the entry itself shows it, never through a link.
    struct RegularFile
    {
        qint64 size = 0;
        QDateTime modified;
    };

    // The work in folders that others write into or can replace (a sync
    // folder), within folders held open (OpenFolder): each name is an entry
    // directly in its folder (a name with "/" is refused), and a link there
    // is never followed.

    // The copy: `source` is opened without following a link and must be a
    // regular file (a link, folder, FIFO or device fails without blocking);
    // `target` is made new, never through a link, the user's alone (0600)
    // from its first byte, with the source's access and modification times.
    // A failed copy leaves no target behind. With Flush::ByCaller,
    // `to.flushFileSystem()` puts it on the disk.
    static void copyRegularFilePrivately(const OpenFolder &from, const QString &source, const OpenFolder &to,
                                         const QString &target, Flush flush);
    // Renames without replacing anything (as moveFile, in one folder).
    static void moveFile(const OpenFolder &folder, const QString &source, const QString &target);
    // Renames `source` over `target`, replacing it in one step, and puts
    // the rename on the disk.
    static void replaceFile(const OpenFolder &folder, const QString &source, const QString &target);
    static void removeFile(const OpenFolder &folder, const QString &name);
    // Makes the empty file `name` (0600) unless an entry of any kind has
    // that name; true when it made it.
    static bool createEmptyFile(const OpenFolder &folder, const QString &name);
    // The regular file `name`; none for a link (to anything), a folder, a
    // FIFO, a device, a socket or nothing.
    static std::optional<RegularFile> regularFile(const OpenFolder &folder, const QString &name);
    // The regular file `name` opened for reading (without blocking) and
    // held for code that reads it later by path; none for a link (to
    // anything), a folder, a FIFO, a device, a socket or nothing.
    static std::shared_ptr<const HeldFile> openRegularFile(const OpenFolder &folder, const QString &name);
    // True when anything has the name: a dangling link too.
    static bool entryExists(const OpenFolder &folder, const QString &name);
    // The SHA-256 hash of the regular file `name`; none when it is no such
    // file or cannot be read.
    static std::optional<QByteArray> regularFileHash(const OpenFolder &folder, const QString &name);

    // The names of the entries of `folder` (files and folders, never "." and
    // ".."), sorted; hidden entries (names beginning with a dot) on request.
    // Throws when the folder cannot be listed.
    static QStringList listDirectory(const QString &folder, HiddenFiles hidden);

    // The file's birth time, or its last modification time when that is
    // earlier (a copy that kept its original's times) or the file system
    // records no birth; none when the file cannot be examined.
    static std::optional<QDateTime> creationDate(const QString &path);

    // True when `name` names an entry directly inside a folder: not empty,
    // not "." or "..", without "/" or NUL. Names from records must pass it
    // before they are joined to a folder path.
    static bool isPlainFileName(const QString &name);
};

} // namespace quorvel
