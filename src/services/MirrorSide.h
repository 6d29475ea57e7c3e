#pragma once

#include "platform/files/FileManager.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class OpenFolder;

// One side of a sync of the recordings folder with the sync folder: a
// folder held open and its audio files, new copies included, with each
// file's size and time as the listing found it. Only regular files take part: a link (to
// anything), a folder, a FIFO or a device under an audio name counts as
// absent, since others can put any of them into a sync folder.
//
// Whether a side already holds the bytes of a file under another name is
// answered by SHA-256 hashes, and each file is read for its hash at most
// once in the side's life (one sync), so a first sync of many files of
// equal size stays linear. Not thread-safe: one sync job owns it.
class MirrorSide
{
public:
    // The visible audio files of `folder` but those `leftOut`, in the
    // listing's order. Throws AppError when the folder cannot be listed.
    // `folder` outlives the side.
    static MirrorSide listed(const OpenFolder &folder, const QStringList &leftOut = {});
    // Only those of `names` in `folder` that are regular files.
    MirrorSide(const OpenFolder &folder, const QStringList &names);

    const OpenFolder &folder() const { return *m_folder; }
    const QStringList &names() const { return m_names; }
    // The audio files left out for names that are not UTF-8, as they show.
    const QStringList &undecodable() const { return m_undecodable; }
    bool has(const QString &name) const { return m_files.contains(name); }
    qint64 sizeOf(const QString &name) const { return has(name) ? m_files.value(name).size : -1; }
    // Whether the listed file `name` had stopped growing at `now`
    // (FileSettling); a copy made here has.
    bool isSettled(const QString &name, const QDateTime &now) const;

    // A file copied in as `name`: `source`'s `sourceName`, whose size and
    // (when read) hash it has.
    void addCopy(const QString &name, const MirrorSide &source, const QString &sourceName);
    // The copy added as `name` now has the name `placed`.
    void rename(const QString &name, const QString &placed);
    // The name of a file here that holds the same bytes as `source`'s
    // `name`, if any; the first such in listing order.
    std::optional<QString> copyOf(MirrorSide &source, const QString &name);
    // The SHA-256 hash of the listed file `name`, read once; none when it
    // cannot be read.
    std::optional<QByteArray> hashOf(const QString &name);

private:
    void hashAllOfSize(qint64 size);

    const OpenFolder *m_folder;
    QStringList m_names;
    QStringList m_undecodable;
    QHash<QString, FileManager::RegularFile> m_files;
    QHash<qint64, QStringList> m_namesBySize;
    // Read once: a file that could not be read stays without a hash.
    QHash<QString, std::optional<QByteArray>> m_hashes;
    QHash<QByteArray, QString> m_namesByHash;
    QSet<qint64> m_sizesAllHashed;
};

} // namespace quorvel
