#include "MirrorFileWork.h"

#include "LibraryFileWork.h"
#include "MirrorSide.h"
#include "RecordingFiles.h"

#include "platform/clouddrive/FileSettling.h"
#include "platform/clouddrive/SyncFolder.h"
#include "platform/files/FileManager.h"
#include "platform/files/OpenFolder.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QSet>

#include <cerrno>
#include <optional>
#include <utility>

namespace quorvel {

namespace {

// The folders of one job, opened at its start.
struct OpenedFolders
{
    OpenFolder local;
    SyncFolder::OpenFolders sync;
};

OpenedFolders openFolders(const MirrorFileWork::Folders &folders)
{
    // The sync folder first: its problem is the one a person can see.
    SyncFolder::OpenFolders sync = SyncFolder::open(folders.sync, folders.syncIdentity);
    return {OpenFolder::open(folders.local).child(QLatin1String(RecordingFiles::folderName)), std::move(sync)};
}

void refuseUnlessPlain(const QString &fileName)
{
    if (!FileManager::isPlainFileName(fileName))
        throw AppError(errorDomain::recordingManager, -1,
                       QStringLiteral("Not a file name in the recordings folder: ") + fileName);
}

// The names the markers of `deletions` say were deleted. A marker is a
// name: an entry of any kind counts, and none is ever opened.
QSet<QString> markedNames(const OpenFolder &deletions)
{
    QSet<QString> names;
    const QString suffix = QString::fromLatin1(MirrorFileWork::deletionMarkerSuffix);
    for (const QString &marker : deletions.list(FileManager::HiddenFiles::Skip)) {
        if (marker.endsWith(suffix))
            names.insert(marker.chopped(suffix.size()));
    }
    return names;
}

QString markerName(const QString &fileName)
{
    return fileName + QLatin1String(MirrorFileWork::deletionMarkerSuffix);
}

QString stagingName(const QString &name)
{
    return QLatin1String(MirrorFileWork::stagingPrefix) + name;
}

// Removes what an interrupted or refused copy left, or a marker a new file
// makes void; nothing there is no failure.
void discardMirrorEntry(const OpenFolder &folder, const QString &name)
{
    try {
        FileManager::removeFile(folder, name);
    } catch (const AppError &) {
        // absent already, or not ours to remove: the next copy is made new anyway
    }
}

// Leaves the marker, made new and never through a link: a link named like
// a marker would otherwise have its target emptied.
void recordDeletion(const QString &fileName, const OpenFolder &deletions)
{
    try {
        FileManager::createEmptyFile(deletions, markerName(fileName));
    } catch (const AppError &) {
        throw AppError(errorDomain::fileManager, -1,
                       QStringLiteral("Cannot record the deletion of %1 in the sync folder").arg(fileName));
    }
}

// Two regular files with the same bytes; never through a link.
bool sameContent(const OpenFolder &folderA, const QString &a, const OpenFolder &folderB, const QString &b)
{
    const std::optional<FileManager::RegularFile> first = FileManager::regularFile(folderA, a);
    const std::optional<FileManager::RegularFile> second = FileManager::regularFile(folderB, b);
    if (!first || !second || first->size != second->size)
        return false;
    const std::optional<QByteArray> hash = FileManager::regularFileHash(folderA, a);
    return hash && hash == FileManager::regularFileHash(folderB, b);
}

// Copies `from`'s `source` into `to` under the hidden staging name of
// `name`; returns that name.
QString stage(const OpenFolder &from, const QString &source, const OpenFolder &to, const QString &name,
              FileManager::Flush flush)
{
    const QString staging = stagingName(name);
    discardMirrorEntry(to, staging); // what an interrupted copy left
    FileManager::copyRegularFilePrivately(from, source, to, staging, flush);
    return staging;
}

// Gives the staged copy its name by a rename that replaces nothing. A name
// taken meanwhile by the same bytes counts as done; by anything else (a
// link too), the copy takes the next free name. Returns the name it has.
QString place(const OpenFolder &folder, const QString &staging, QString name)
{
    for (;;) {
        try {
            FileManager::moveFile(folder, staging, name);
            return name;
        } catch (const AppError &error) {
            if (error.code() != EEXIST) {
                discardMirrorEntry(folder, staging);
                throw;
            }
            if (sameContent(folder, staging, folder, name)) {
                discardMirrorEntry(folder, staging);
                return name;
            }
            name = LibraryFileWork::uniqueFileName(name, folder);
        }
    }
}

// One copy, on the disk before it has its name: neither this app nor a
// sync client ever sees a half copy under the final name.
QString copyInto(const OpenFolder &from, const QString &source, const OpenFolder &to, const QString &name)
{
    return place(to, stage(from, source, to, name, FileManager::Flush::Now), name);
}

// How many copies one flush of the disk covers.
constexpr qsizetype copiesPerFlush = 200;

// Copies `names` of `from` across unless `to` holds the same bytes under
// any name; `found` gets each name with the name of its copy in `to`.
// Each batch is staged, flushed to the disk at once and then put
// in place: one wait for the disk per batch, not per file. A staged copy
// stands in `to` under its staging name, so two files of one batch with
// the same bytes go across once.
void carryAll(const QStringList &names, MirrorSide &from, MirrorSide &to, QStringList &copied,
              QList<std::pair<QString, QString>> &found, MirrorFileWork::SyncReport &report)
{
    for (qsizetype first = 0; first < names.size(); first += copiesPerFlush) {
        QList<std::pair<QString, QString>> staged; // name, staging name
        for (const QString &name : names.mid(first, copiesPerFlush)) {
            if (const std::optional<QString> existing = to.copyOf(from, name)) {
                found.append({name, *existing});
                continue;
            }
            try {
                staged.append({name, stage(from.folder(), name, to.folder(), name, FileManager::Flush::ByCaller)});
                to.addCopy(stagingName(name), from, name);
            } catch (const AppError &error) {
                report.failures.append(error.description());
            }
        }
        if (staged.isEmpty())
            continue;
        try {
            to.folder().flushFileSystem();
        } catch (const AppError &error) {
            report.failures.append(error.description());
            for (const auto &[name, staging] : staged)
                discardMirrorEntry(to.folder(), staging);
            continue;
        }
        for (const auto &[name, staging] : staged) {
            try {
                const QString placed = place(to.folder(), staging, name);
                to.rename(staging, placed);
                copied.append(placed);
                found.append({name, placed});
                if (placed != name)
                    report.keptBoth.append(placed);
            } catch (const AppError &error) {
                report.failures.append(error.description());
            }
        }
    }
}

// The file `name` of the sync folder's side as a recording's copy.
std::optional<MirrorCopy> copyIn(MirrorSide &mirror, const QString &name)
{
    const std::optional<QByteArray> hash = mirror.hashOf(name);
    if (!mirror.has(name) || !hash)
        return std::nullopt;
    return MirrorCopy{name, mirror.sizeOf(name), *hash};
}

// The sync folder's file that holds the bytes of the local `name`: the
// one of its name first, else any.
std::optional<QString> findCopy(MirrorSide &local, MirrorSide &mirror, const QString &name)
{
    if (mirror.has(name) && mirror.sizeOf(name) == local.sizeOf(name)) {
        const std::optional<QByteArray> hash = local.hashOf(name);
        if (hash && hash == mirror.hashOf(name))
            return name;
    }
    return mirror.copyOf(local, name);
}

// Runs `work` for each of `names`, reporting those done and the failures.
template<typename Work>
void doPending(const QStringList &names, QStringList &done, QStringList &failures, Work work)
{
    for (const QString &name : names) {
        try {
            refuseUnlessPlain(name);
            work(name);
            done.append(name);
        } catch (const AppError &error) {
            failures.append(error.description());
        }
    }
}

std::optional<MirrorCopy> replaceCopyIn(const QString &fileName, const std::optional<MirrorCopy> &copy,
                                        const OpenedFolders &opened)
{
    const OpenFolder &mirror = opened.sync.recordings;
    if (!copy || !FileManager::regularFile(opened.local, fileName))
        return std::nullopt;
    const std::optional<MirrorCopy> replacement = MirrorCopy::of(opened.local, fileName);
    if (!replacement)
        return std::nullopt;
    const MirrorCopy placed{copy->name, replacement->size, replacement->sha256};
    if (placed.isIn(mirror))
        return placed; // replaced already
    // Whatever holds the name now is another file: never replaced.
    if (!copy->isIn(mirror))
        return std::nullopt;
    const QString staging = stage(opened.local, fileName, mirror, copy->name, FileManager::Flush::Now);
    try {
        FileManager::replaceFile(mirror, staging, copy->name);
    } catch (const AppError &) {
        discardMirrorEntry(mirror, staging);
        throw;
    }
    return placed;
}

bool deleteCopyIn(const QString &fileName, const std::optional<MirrorCopy> &copy, const OpenedFolders &opened)
{
    const OpenFolder &mirror = opened.sync.recordings;
    if (!copy) {
        // Which file was its copy is not known: a file of its name may be
        // another computer's, and marking the name would hide that one.
        if (FileManager::entryExists(mirror, fileName))
            return false;
        recordDeletion(fileName, opened.sync.deletions);
        return true;
    }
    const bool present = FileManager::entryExists(mirror, copy->name);
    if (present && !copy->isIn(mirror))
        return false;
    recordDeletion(copy->name, opened.sync.deletions);
    if (present)
        FileManager::removeFile(mirror, copy->name);
    return true;
}

} // namespace

MirrorFileWork::SyncReport MirrorFileWork::syncFolders(const Folders &folders, const Pending &pending,
                                                       const QStringList &skipped, const QDateTime &now)
{
    const OpenedFolders opened = openFolders(folders);
    SyncReport report;
    doPending(pending.deletions, report.deletionsRecorded, report.failures, [&](const QString &name) {
        if (!deleteCopyIn(name, recordedCopy(pending.deletedCopies, name), opened))
            report.leftAlone.append(name);
    });
    MirrorCopyMap known = pending.copies;
    doPending(pending.replacements, report.replacementsDone, report.failures, [&](const QString &name) {
        const std::optional<MirrorCopy> replaced = replaceCopyIn(name, recordedCopy(known, name), opened);
        known.remove(name);
        if (replaced) {
            known.insert(name, *replaced);
            report.copiesFound.insert(name, *replaced);
        } else if (pending.copies.contains(name))
            report.copiesLost.append(name);
    });
    MirrorSide local = MirrorSide::listed(opened.local, skipped);
    MirrorSide mirror = MirrorSide::listed(opened.sync.recordings, skipped);
    const QSet<QString> deleted = markedNames(opened.sync.deletions);
    for (const MirrorSide *side : {&local, &mirror}) {
        for (const QString &name : side->undecodable())
            report.undecodable.append(side->folder().pathOf(name));
    }

    // Whether `name` of `from` goes across: not when the other side has a
    // file of that name and size, nor when a marker says it was deleted
    // and the other side lacks it.
    auto wanted = [&deleted](const QString &name, const MirrorSide &from, const MirrorSide &to) {
        if (to.has(name))
            return from.sizeOf(name) != to.sizeOf(name);
        return !deleted.contains(name);
    };

    // What this side had: the copies that come in now are the sync
    // folder's already.
    const QStringList localNames = local.names();
    QStringList incoming;
    for (const QString &name : mirror.names()) {
        if (!wanted(name, mirror, local))
            continue;
        if (!mirror.isSettled(name, now))
            report.waiting.append(name);
        else
            incoming.append(name);
    }
    QList<std::pair<QString, QString>> pairs; // the sync folder's name, the local one
    carryAll(incoming, mirror, local, report.downloaded, pairs, report);

    QStringList outgoing;
    for (const QString &name : localNames) {
        // A clash with a file still being written waits for it to be whole.
        const bool clashWithGrowing = mirror.has(name) && !mirror.isSettled(name, now);
        if (wanted(name, local, mirror) && !clashWithGrowing)
            outgoing.append(name);
    }
    QList<std::pair<QString, QString>> uploads; // the local name, the sync folder's one
    carryAll(outgoing, local, mirror, report.uploaded, uploads, report);
    for (const auto &[mirrorName, localName] : pairs)
        uploads.append({localName, mirrorName});
    for (const auto &[localName, mirrorName] : uploads) {
        if (const std::optional<MirrorCopy> copy = copyIn(mirror, mirrorName)) {
            known.insert(localName, *copy);
            report.copiesFound.insert(localName, *copy);
        }
    }
    // The recordings without a record (made before records were kept, or
    // one of a name and size on both sides): their copy is the sync
    // folder's file with their bytes, if any. A record whose recording is
    // gone here goes too.
    for (const QString &name : local.names()) {
        if (known.contains(name))
            continue;
        if (const std::optional<QString> copyName = findCopy(local, mirror, name)) {
            if (const std::optional<MirrorCopy> copy = copyIn(mirror, *copyName))
                report.copiesFound.insert(name, *copy);
        }
    }
    for (auto copy = pending.copies.cbegin(); copy != pending.copies.cend(); ++copy) {
        if (!local.has(copy.key()) && !skipped.contains(copy.key()) && !report.copiesLost.contains(copy.key()))
            report.copiesLost.append(copy.key());
    }
    return report;
}

MirrorCopy MirrorFileWork::upload(const QString &fileName, const Folders &folders)
{
    refuseUnlessPlain(fileName);
    const OpenedFolders opened = openFolders(folders);
    MirrorSide local(opened.local, {fileName});
    if (!local.has(fileName))
        throw AppError(errorDomain::recordingManager, -1, QStringLiteral("Source file not found"));
    discardMirrorEntry(opened.sync.deletions, markerName(fileName));
    MirrorSide mirror = MirrorSide::listed(opened.sync.recordings);
    std::optional<QString> name = findCopy(local, mirror, fileName);
    if (!name)
        name = copyInto(opened.local, fileName, opened.sync.recordings, fileName);
    const std::optional<QByteArray> hash = local.hashOf(fileName);
    if (!hash)
        throw AppError(errorDomain::fileManager, -1, QStringLiteral("Cannot read ") + fileName);
    return MirrorCopy{*name, local.sizeOf(fileName), *hash};
}

std::optional<MirrorCopy> MirrorFileWork::ensureLocalCopy(const QString &fileName, const Folders &folders,
                                                          const QDateTime &now)
{
    refuseUnlessPlain(fileName);
    const OpenedFolders opened = openFolders(folders);
    const std::optional<FileManager::RegularFile> source = FileManager::regularFile(opened.sync.recordings, fileName);
    if (FileManager::entryExists(opened.local, fileName) || !source || !FileSettling::isSettled(source->modified, now))
        return std::nullopt;
    copyInto(opened.sync.recordings, fileName, opened.local, fileName);
    return MirrorCopy::of(opened.sync.recordings, fileName);
}

std::optional<MirrorCopy> MirrorFileWork::replaceCopy(const QString &fileName, const std::optional<MirrorCopy> &copy,
                                                      const Folders &folders)
{
    refuseUnlessPlain(fileName);
    return replaceCopyIn(fileName, copy, openFolders(folders));
}

bool MirrorFileWork::deleteCopy(const QString &fileName, const std::optional<MirrorCopy> &copy, const Folders &folders)
{
    refuseUnlessPlain(fileName);
    return deleteCopyIn(fileName, copy, openFolders(folders));
}

QStringList MirrorFileWork::mirroredNames(const Folders &folders)
{
    const SyncFolder::OpenFolders opened = SyncFolder::open(folders.sync, folders.syncIdentity);
    return MirrorSide::listed(opened.recordings).names();
}

QStringList MirrorFileWork::deletedNames(const Folders &folders)
{
    return markedNames(SyncFolder::open(folders.sync, folders.syncIdentity).deletions).values();
}

std::shared_ptr<const HeldFile> MirrorFileWork::openCopy(const QString &fileName, const Folders &folders)
{
    if (!FileManager::isPlainFileName(fileName))
        return nullptr;
    try {
        return FileManager::openRegularFile(SyncFolder::open(folders.sync, folders.syncIdentity).recordings, fileName);
    } catch (const AppError &) {
        return nullptr; // a folder that cannot be used holds no copy
    }
}

} // namespace quorvel
