#pragma once

#include <QString>

namespace quorvel {

// The one place for files that live only while a piece of work needs them:
// the text handed to "Open with…", audio compressed for an upload, an export
// before it is saved. Never the shared temporary folder, where other users
// can list and often read what lands there: each process has the folder
// `<data folder>/tmp/<process id>` (0700, inside the private data folder),
// each file a folder of its own in it (0700) and is 0600 from its first byte.
// Users remove their files when done; what is left goes at exit
// (`removeAll`), and what a crash left goes at the next start
// (`removeLeftovers`).
//
// `location` reads the environment: call it on the main thread and hand the
// folder to work off it. Failures throw AppError with the domain
// "FileSystem".
class PrivateTemporaryFolder
{
public:
    // This process's folder, `<data folder>/tmp/<process id>`, made (0700)
    // when missing; a folder that cannot be made is left to fail the first
    // file made in it.
    static QString location();
    // A new empty file (0600) named `name`, in a new folder (0700) of its
    // own inside `folder` (made when missing), so it keeps a readable name
    // beside others of the same name. `folder` is a `location()`.
    static QString makeFile(const QString &name, const QString &folder);
    // A new empty folder (0700) inside `folder` (made when missing) for work
    // that writes several files.
    static QString makeFolder(const QString &folder);
    // Removes a file made by makeFile together with its folder, or a folder
    // made by makeFolder with what is in it; any other path is left alone.
    // Failures are ignored.
    static void remove(const QString &path);
    // Removes this process's folder with everything in it: at exit.
    static void removeAll();
    // Removes what processes no longer running left in `<data folder>/tmp`
    // (a crash, a kill): at start.
    static void removeLeftovers();

private:
    static QString parentFolder();
};

} // namespace quorvel
