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
class OwnerOnlyFiles
{
public:
    // Creates the folder, and its missing parents, with mode 0700, and
    // narrows the folder itself to 0700 when it already exists and belongs to
    // this user. Parents that exist are left as they are. False on failure.
    static bool makeFolder(const QString &path);
    // Creates the file (empty, 0600) when missing, or narrows the existing
    // file to 0600 by its path. An existing file is never opened: closing any
    // descriptor of a file drops every POSIX lock the process holds on it,
    // SQLite's included. False on failure, including when `path` is a folder.
    static bool makeFile(const QString &path);
    // Narrows the file to 0600 by its path when it exists. False on failure.
    static bool narrowFile(const QString &path);
};

} // namespace quorvel
