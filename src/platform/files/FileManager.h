#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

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
    // still being written). A failed copy leaves no target behind.
    static void copyFile(const QString &source, const QString &target, qint64 maxBytes = -1);

    // Whether a new file reaches the disk before the call returns, or the
    // caller flushes many at once (flushFileSystemOf).
    enum class Flush { Now, ByCaller };

    // The copy for folders that others write into (a sync folder): `source`
    // is opened without following a link and must be a regular file (a
    // link, folder, FIFO or device fails without blocking); `target` is made
    // new, never through a link, the user's alone (0600) from its first
    // byte, with the source's access and modification times. A failed copy
    // leaves no target behind.
    static void copyRegularFilePrivately(const QString &source, const QString &target, Flush flush = Flush::Now);
    // Writes everything pending on the file system of `folder` to the disk:
    // one wait for many new files instead of one each.
    static void flushFileSystemOf(const QString &folder);

    // Moves the file `source` to the new name `target` (renameat2 with
    // RENAME_NOREPLACE; on file systems without it a hard link and unlink;
    // across file systems an exclusive copy and unlink).
    static void moveFile(const QString &source, const QString &target);

    static void removeFile(const QString &path);

    // Makes the empty file `path` (0600) unless an entry of any kind has
    // that name, never following a link there; true when it made it.
    static bool createEmptyFile(const QString &path);

    // A regular file as the entry itself shows it, never through a link.
    struct RegularFile
    {
        qint64 size = 0;
        QDateTime modified;
    };
    // The regular file at `path`; none for a link (to anything), a folder,
    // a FIFO, a device, a socket or nothing.
    static std::optional<RegularFile> regularFile(const QString &path);
    // True when anything has the name `path`: a dangling link too.
    static bool entryExists(const QString &path);
    // True when `path` is a folder itself, not a link to one.
    static bool isFolder(const QString &path);
    // The SHA-256 hash of the regular file at `path`, read without
    // following a link; none when it is no such file or cannot be read.
    static std::optional<QByteArray> regularFileHash(const QString &path);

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
