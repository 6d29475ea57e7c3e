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
// A symbolic link standing at a private file's place is never acted
// through: its target keeps its mode and nothing of it is read (the link
// may name any file of the user's, which would then be narrowed, or read
// into the private file and kept there).
class OwnerOnlyFiles
{
public:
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
