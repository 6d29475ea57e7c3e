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

    // Moves the file `source` to the new name `target` (renameat2 with
    // RENAME_NOREPLACE; on file systems without it a hard link and unlink;
    // across file systems an exclusive copy and unlink).
    static void moveFile(const QString &source, const QString &target);

    static void removeFile(const QString &path);

    // The names of the entries of `folder` (files and folders, never "." and
    // ".."), sorted; hidden entries (names beginning with a dot) on request.
    // Throws when the folder cannot be listed.
    static QStringList listDirectory(const QString &folder, HiddenFiles hidden);

    // The file's birth time, or its last modification time on file systems
    // that do not record one; none when the file cannot be examined.
    static std::optional<QDateTime> creationDate(const QString &path);

    // True when `name` names an entry directly inside a folder: not empty,
    // not "." or "..", without "/" or NUL. Names from records must pass it
    // before they are joined to a folder path.
    static bool isPlainFileName(const QString &name);
};

} // namespace quorvel
