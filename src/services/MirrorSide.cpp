/*
 * Indexes one folder's audio files by name, size and content hash, so that a sync can ask what the
 * folder holds without going back to the disk each time. Listing fills the name and size tables;
 * hashes are read only when a file on the other side has a size found here. After a copy is made,
 * addCopy and then rename keep the tables in step with the folder, as it is not listed again.
 */
#include "MirrorSide.h"

#include "RecordingFiles.h"

#include "platform/clouddrive/FileSettling.h"
#include "platform/files/OpenFolder.h"

namespace quorvel {

MirrorSide MirrorSide::listed(const OpenFolder &folder, const QStringList &leftOut)
{
    QStringList audio;
    QStringList undecodable;
    for (const QString &name : folder.list(FileManager::HiddenFiles::Skip, &undecodable)) {
        // A name in `leftOut` is simply absent from the side: has() denies it, and copyOf never
        // finds its bytes.
        if (RecordingFiles::isAudioFileName(name) && !leftOut.contains(name))
            audio.append(name);
    }
    MirrorSide side(folder, audio);
    for (const QString &name : undecodable) {
        if (RecordingFiles::isAudioFileName(name))
            side.m_undecodable.append(name);
    }
    return side;
}

MirrorSide::MirrorSide(const OpenFolder &folder, const QStringList &names)
    : m_folder(&folder)
{
    for (const QString &name : names) {
        // Names that hold no regular file drop out here, so the three tables start with the same
        // names.
        if (const std::optional<FileManager::RegularFile> file = FileManager::regularFile(folder, name)) {
            m_names.append(name);
            m_files.insert(name, *file);
            m_namesBySize[file->size].append(name);
        }
    }
}

bool MirrorSide::isSettled(const QString &name, const QDateTime &now) const
{
    const auto file = m_files.constFind(name);
    // A file without a valid time is one addCopy entered, and it counts as complete; an unknown
    // name does not.
    return file != m_files.cend() && (!file->modified.isValid() || FileSettling::isSettled(file->modified, now));
}

void MirrorSide::addCopy(const QString &name, const MirrorSide &source, const QString &sourceName)
{
    const qint64 size = source.sizeOf(sourceName);
    m_names.append(name);
    m_files.insert(name, FileManager::RegularFile{size, {}});
    m_namesBySize[size].append(name);
    // The copy's bytes are its source's: a known hash need not be read again.
    if (const auto known = source.m_hashes.constFind(sourceName); known != source.m_hashes.cend() && *known) {
        m_hashes.insert(name, *known);
        if (!m_namesByHash.contains(**known))
            m_namesByHash.insert(**known, name);
    } else {
        // The new file has no hash yet, so its size must be gone through again. With three files
        // of 500 bytes hashed and a fourth added, the next copyOf reads only the fourth; were the
        // size still marked, that file would never be found.
        m_sizesAllHashed.remove(size);
    }
}

void MirrorSide::rename(const QString &name, const QString &placed)
{
    // Taking a name already held would overwrite that file's entry, so nothing changes then.
    if (!has(name) || has(placed))
        return;
    m_names.replace(m_names.indexOf(name), placed);
    const FileManager::RegularFile file = m_files.take(name);
    const qint64 size = file.size;
    m_files.insert(placed, file);
    QStringList &sameSize = m_namesBySize[size];
    sameSize.replace(sameSize.indexOf(name), placed);
    if (m_hashes.contains(name)) {
        const std::optional<QByteArray> hash = m_hashes.take(name);
        // Another file with equal bytes may be the one that answers for this hash; its entry
        // stays.
        if (hash && m_namesByHash.value(*hash) == name)
            m_namesByHash.insert(*hash, placed);
        m_hashes.insert(placed, hash);
    }
}

std::optional<QString> MirrorSide::copyOf(MirrorSide &source, const QString &name)
{
    const qint64 size = source.sizeOf(name);
    if (m_namesBySize.value(size).isEmpty())
        return std::nullopt;
    // All candidates must be hashed before the lookup below, which sees only hashes already read.
    hashAllOfSize(size);
    const std::optional<QByteArray> hash = source.hashOf(name);
    if (!hash)
        return std::nullopt;
    const auto found = m_namesByHash.constFind(*hash);
    if (found == m_namesByHash.cend())
        return std::nullopt;
    return *found;
}

std::optional<QByteArray> MirrorSide::hashOf(const QString &name)
{
    if (const auto known = m_hashes.constFind(name); known != m_hashes.cend())
        return *known;
    const std::optional<QByteArray> hash = FileManager::regularFileHash(*m_folder, name);
    m_hashes.insert(name, hash);
    // Two equal files here: the first in listing order answers for both.
    if (hash && !m_namesByHash.contains(*hash))
        m_namesByHash.insert(*hash, name);
    return hash;
}

void MirrorSide::hashAllOfSize(qint64 size)
{
    if (m_sizesAllHashed.contains(size))
        return;
    for (const QString &name : m_namesBySize.value(size))
        hashOf(name);
    // Marked even when a file could not be read: its empty result is kept too, and it is not tried
    // again.
    m_sizesAllHashed.insert(size);
}

} // namespace quorvel
