#pragma once

#include "FileManager.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// A folder held open by its descriptor, for work in folders that others can
// write into (a sync folder) or replace while the app runs. A path is
// looked up again by every call that takes it, through whatever links its
// folders have become meanwhile; a descriptor stays on the folder it was
// opened on. So a job opens its folders once, each below a trusted place
// one name at a time without following a link, and then names only entries
// directly in them (FileManager's (folder, name) calls).
//
// Failures throw AppError with the domain "FileManager" and the errno value
// as the code: ELOOP for a link where a folder should be, ENOTDIR for
// something else there. Move-only; the descriptor closes with the object.
class OpenFolder
{
public:
    enum class Create { No, Yes };

    // Opens `path`, following links in it: a place the user chose or the
    // app's own, trusted as a whole.
    static OpenFolder open(const QString &path);
    // Opens the folder `name` directly in this one, never through a link
    // (to anything); with Create::Yes a missing one is made first.
    OpenFolder child(const QString &name, Create create = Create::No) const;

    OpenFolder(OpenFolder &&other) noexcept;
    OpenFolder &operator=(OpenFolder &&other) noexcept;
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    ~OpenFolder();

    int descriptor() const { return m_fd; }
    // The path it was opened by, for messages: never opened again.
    const QString &path() const { return m_path; }
    QString pathOf(const QString &name) const { return m_path + QLatin1Char('/') + name; }

    // Which folder it is on its file system: another folder put in its
    // place under the same path has another.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity &) const = default;
    };
    Identity identity() const;

    // The names of its entries as FileManager::listDirectory gives them.
    // A name whose bytes are not in the file name encoding (UTF-8) has no
    // QString that names it again: it is left out, and given in
    // `undecodable` (as it shows, the bad bytes replaced) when asked.
    QStringList list(FileManager::HiddenFiles hidden, QStringList *undecodable = nullptr) const;
    // Writes everything pending on its file system to the disk.
    void flushFileSystem() const;
    // Writes its own entries (a rename, a new name) to the disk.
    void flushEntries() const;

private:
    OpenFolder(int fd, QString path);

    int m_fd = -1;
    QString m_path;
};

} // namespace quorvel
