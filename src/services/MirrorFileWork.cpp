#include "MirrorFileWork.h"

#include "LibraryFileWork.h"
#include "MirrorSide.h"
#include "RecordingFiles.h"

#include "platform/clouddrive/FileSettling.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <optional>
#include <utility>

namespace quorvel {

namespace {

QString mirrorPath(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

void refuseUnlessPlain(const QString &fileName)
{
    if (!FileManager::isPlainFileName(fileName))
        throw AppError(errorDomain::recordingManager, -1,
                       QStringLiteral("Not a file name in the recordings folder: ") + fileName);
}

// The names the markers of `deletions` say were deleted. A marker is a
// name: an entry of any kind counts, and none is ever opened.
QSet<QString> markedNames(const QString &deletions)
{
    QSet<QString> names;
    const QString suffix = QString::fromLatin1(MirrorFileWork::deletionMarkerSuffix);
    for (const QString &marker : FileManager::listDirectory(deletions, FileManager::HiddenFiles::Skip)) {
        if (marker.endsWith(suffix))
            names.insert(marker.chopped(suffix.size()));
    }
    return names;
}

QString markerPath(const QString &deletions, const QString &fileName)
{
    return mirrorPath(deletions, fileName + QLatin1String(MirrorFileWork::deletionMarkerSuffix));
}

QString stagingPath(const QString &folder, const QString &name)
{
    return mirrorPath(folder, QLatin1String(MirrorFileWork::stagingPrefix) + name);
}

// Leaves the marker, made new and never through a link: a link named like
// a marker would otherwise have its target emptied.
void recordDeletion(const QString &fileName, const QString &deletions)
{
    if (QDir().mkpath(deletions) && FileManager::isFolder(deletions)) {
        try {
            FileManager::createEmptyFile(markerPath(deletions, fileName));
            return;
        } catch (const AppError &) {
            // reported below, by the recording's name
        }
    }
    throw AppError(errorDomain::fileManager, -1,
                   QStringLiteral("Cannot record the deletion of %1 in the sync folder").arg(fileName));
}

// Two regular files with the same bytes; never through a link.
bool sameContent(const QString &a, const QString &b)
{
    const std::optional<FileManager::RegularFile> first = FileManager::regularFile(a);
    const std::optional<FileManager::RegularFile> second = FileManager::regularFile(b);
    if (!first || !second || first->size != second->size)
        return false;
    const std::optional<QByteArray> hash = FileManager::regularFileHash(a);
    return hash && hash == FileManager::regularFileHash(b);
}

// Copies `source` into `folder` under the hidden staging name of `name`.
QString stage(const QString &source, const QString &folder, const QString &name, FileManager::Flush flush)
{
    const QString staging = stagingPath(folder, name);
    QFile::remove(staging); // what an interrupted copy left
    FileManager::copyRegularFilePrivately(source, staging, flush);
    return staging;
}

// Gives the staged copy its name by a rename that replaces nothing. A name
// taken meanwhile by the same bytes counts as done; by anything else (a
// link too), the copy takes the next free name. Returns the name it has.
QString place(const QString &staging, const QString &folder, QString name)
{
    for (;;) {
        const QString target = mirrorPath(folder, name);
        try {
            FileManager::moveFile(staging, target);
            return name;
        } catch (const AppError &error) {
            if (error.code() != EEXIST) {
                QFile::remove(staging);
                throw;
            }
            if (sameContent(staging, target)) {
                QFile::remove(staging);
                return name;
            }
            name = LibraryFileWork::uniqueFileName(name, folder);
        }
    }
}

// One copy, on the disk before it has its name: neither this app nor a
// sync client ever sees a half copy under the final name.
QString copyInto(const QString &source, const QString &folder, const QString &name)
{
    return place(stage(source, folder, name, FileManager::Flush::Now), folder, name);
}

// How many copies one flush of the disk covers.
constexpr qsizetype copiesPerFlush = 200;

// Copies `names` of `from` across unless `to` holds the same bytes under
// any name. Each batch is staged, flushed to the disk at once and then put
// in place: one wait for the disk per batch, not per file. A staged copy
// stands in `to` under its staging name, so two files of one batch with
// the same bytes go across once.
void carryAll(const QStringList &names, MirrorSide &from, MirrorSide &to, QStringList &copied,
              MirrorFileWork::SyncReport &report)
{
    for (qsizetype first = 0; first < names.size(); first += copiesPerFlush) {
        QList<std::pair<QString, QString>> staged; // name, staging path
        for (const QString &name : names.mid(first, copiesPerFlush)) {
            if (to.copyOf(from, name))
                continue;
            try {
                staged.append({name, stage(from.pathOf(name), to.folder(), name, FileManager::Flush::ByCaller)});
                to.addCopy(QLatin1String(MirrorFileWork::stagingPrefix) + name, from, name);
            } catch (const AppError &error) {
                report.failures.append(error.description());
            }
        }
        if (staged.isEmpty())
            continue;
        try {
            FileManager::flushFileSystemOf(to.folder());
        } catch (const AppError &error) {
            report.failures.append(error.description());
            for (const auto &[name, staging] : staged)
                QFile::remove(staging);
            continue;
        }
        for (const auto &[name, staging] : staged) {
            try {
                const QString placed = place(staging, to.folder(), name);
                to.rename(QLatin1String(MirrorFileWork::stagingPrefix) + name, placed);
                copied.append(placed);
                if (placed != name)
                    report.keptBoth.append(placed);
            } catch (const AppError &error) {
                report.failures.append(error.description());
            }
        }
    }
}

// Runs `work` for each of `names`, reporting those done and the failures.
template<typename Work>
void doPending(const QStringList &names, QStringList &done, QStringList &failures, Work work)
{
    for (const QString &name : names) {
        try {
            work(name);
            done.append(name);
        } catch (const AppError &error) {
            failures.append(error.description());
        }
    }
}

} // namespace

MirrorFileWork::SyncReport MirrorFileWork::syncFolders(const Folders &folders, const Pending &pending,
                                                       const QStringList &skipped, const QDateTime &now)
{
    SyncReport report;
    doPending(pending.deletions, report.deletionsRecorded, report.failures,
              [&folders](const QString &name) { deleteCopy(name, folders); });
    doPending(pending.replacements, report.replacementsDone, report.failures,
              [&folders](const QString &name) { replaceCopy(name, folders); });
    MirrorSide local = MirrorSide::listed(folders.local, skipped);
    MirrorSide mirror = MirrorSide::listed(folders.mirror, skipped);
    const QSet<QString> deleted = markedNames(folders.deletions);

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
        if (!FileSettling::isSettled(mirror.pathOf(name), now))
            report.waiting.append(name);
        else
            incoming.append(name);
    }
    carryAll(incoming, mirror, local, report.downloaded, report);

    QStringList outgoing;
    for (const QString &name : localNames) {
        // A clash with a file still being written waits for it to be whole.
        const bool clashWithGrowing = mirror.has(name) && !FileSettling::isSettled(mirror.pathOf(name), now);
        if (wanted(name, local, mirror) && !clashWithGrowing)
            outgoing.append(name);
    }
    carryAll(outgoing, local, mirror, report.uploaded, report);
    return report;
}

QString MirrorFileWork::upload(const QString &fileName, const Folders &folders)
{
    refuseUnlessPlain(fileName);
    MirrorSide local(folders.local, {fileName});
    if (!local.has(fileName))
        throw AppError(errorDomain::recordingManager, -1, QStringLiteral("Source file not found"));
    QFile::remove(markerPath(folders.deletions, fileName));
    MirrorSide mirror = MirrorSide::listed(folders.mirror);
    if (mirror.has(fileName) && mirror.sizeOf(fileName) == local.sizeOf(fileName))
        return fileName;
    if (const std::optional<QString> copy = mirror.copyOf(local, fileName))
        return *copy;
    return copyInto(local.pathOf(fileName), folders.mirror, fileName);
}

bool MirrorFileWork::ensureLocalCopy(const QString &fileName, const Folders &folders, const QDateTime &now)
{
    refuseUnlessPlain(fileName);
    const QString source = mirrorPath(folders.mirror, fileName);
    if (FileManager::entryExists(mirrorPath(folders.local, fileName)) || !FileSettling::isSettled(source, now))
        return false;
    copyInto(source, folders.local, fileName);
    return true;
}

void MirrorFileWork::replaceCopy(const QString &fileName, const Folders &folders)
{
    refuseUnlessPlain(fileName);
    const QString source = mirrorPath(folders.local, fileName);
    const QString copy = mirrorPath(folders.mirror, fileName);
    if (!FileManager::regularFile(source) || !FileManager::regularFile(copy) || sameContent(source, copy))
        return;
    const QString staging = stage(source, folders.mirror, fileName, FileManager::Flush::Now);
    try {
        RecordingFiles::renameOver(staging, copy);
    } catch (const AppError &) {
        QFile::remove(staging);
        throw;
    }
}

void MirrorFileWork::deleteCopy(const QString &fileName, const Folders &folders)
{
    refuseUnlessPlain(fileName);
    recordDeletion(fileName, folders.deletions);
    const QString copy = mirrorPath(folders.mirror, fileName);
    if (FileManager::regularFile(copy))
        FileManager::removeFile(copy);
}

QStringList MirrorFileWork::mirroredNames(const Folders &folders)
{
    return MirrorSide::listed(folders.mirror).names();
}

QStringList MirrorFileWork::deletedNames(const Folders &folders)
{
    return markedNames(folders.deletions).values();
}

} // namespace quorvel
