#pragma once

#include <QString>

namespace quorvel {

// Private data on disk: folders readable only by their owner (0700) and files
// readable and writable only by their owner (0600), whatever the process's
// umask. Every private file is made through here before its first byte is
// written: the store file (every document and the accounts' password hashes,
// made by the store or the accounts layer, whichever comes first), the
// preferences and the providers' settings. Writers that replace a file by a
// new one (QSaveFile, QSettings) give the new file the old one's mode, so a
// file made here stays 0600.
//
// The private files live in the user's own folders (0700), so a symbolic
// link standing at such a file's place is the user's doing (a dotfiles
// manager makes them): placeOf follows it to the regular file of the user's
// it names, which is then the file read, narrowed and written, and the link
// stays. A link to anything else is refused by name. The functions below
// placeOf act on the place itself and never through a link.
class OwnerOnlyFiles
{
public:
    // Where the private file at `path` is: `path` itself when no link stands
    // there, or the file the link there names (its full path, without links)
    // when that is a regular file owned by this user. Throws AppError
    // (domain "FileSystem") naming the link when it leads anywhere else: to
    // nothing, a folder, a FIFO or device, or another user's file.
    static QString placeOf(const QString &path);
    // Creates the folder, and its missing parents, with mode 0700, and
    // narrows the folder itself to 0700 when it already exists and belongs to
    // this user. Parents that exist are left as they are. False on failure.
    static bool makeFolder(const QString &path);
    // Creates the file (empty, 0600) when missing, or narrows the existing
    // file to 0600. An existing file is never opened for reading or
    // writing: closing any such descriptor of a file drops every POSIX lock
    // the process holds on it, SQLite's included. False on failure,
    // including when `path` is a folder or a link.
    static bool makeFile(const QString &path);
    // Narrows the file to 0600 when it exists. False on failure, including
    // when a link or anything but a regular file stands at `path`.
    static bool narrowFile(const QString &path);
    // Opens the private file at `path` for reading, only when a regular file
    // stands there itself (not a link to one; a FIFO does not block the
    // call). A descriptor the caller closes, or -1 with errno set: ENOENT
    // when nothing is there, ELOOP for a link, EINVAL for anything else.
    static int openToRead(const QString &path);
    // Whether the file open as `descriptor` still stands at `path` itself:
    // for a reader that has to go by the path (QSettings) to check, once it
    // has read, that it read the file it opened.
    static bool standsAt(int descriptor, const QString &path);
};

} // namespace quorvel
