#include "MirrorFileWork.h"

#include "LibraryFileWork.h"
#include "RecordingFiles.h"

#include "platform/clouddrive/FileSettling.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <optional>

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

// The visible audio files of `folder`, by name, sorted.
QStringList mirrorAudioNames(const QString &folder)
{
    QStringList names;
    for (const QString &name : FileManager::listDirectory(folder, FileManager::HiddenFiles::Skip)) {
        if (RecordingFiles::isAudioFileName(name) && QFileInfo(mirrorPath(folder, name)).isFile())
            names.append(name);
    }
    return names;
}

QSet<QString> markedNames(const QString &deletions)
{
    QSet<QString> names;
    const QString suffix = QString::fromLatin1(MirrorFileWork::deletionMarkerSuffix);
    for (const QString &marker : QDir(deletions).entryList(QDir::Files)) {
        if (marker.endsWith(suffix))
            names.insert(marker.chopped(suffix.size()));
    }
    return names;
}

QString markerPath(const QString &deletions, const QString &fileName)
{
    return mirrorPath(deletions, fileName + QLatin1String(MirrorFileWork::deletionMarkerSuffix));
}

QByteArray contentHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool sameContent(const QString &a, const QString &b)
{
    if (QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    const QByteArray hash = contentHash(a);
    return !hash.isEmpty() && hash == contentHash(b);
}

// The one of `names` in `folder` that holds the same bytes as `path`.
std::optional<QString> copyOf(const QString &path, const QString &folder, const QStringList &names)
{
    const qint64 size = QFileInfo(path).size();
    for (const QString &name : names) {
        const QString candidate = mirrorPath(folder, name);
        if (QFileInfo(candidate).size() == size && sameContent(path, candidate))
            return name;
    }
    return std::nullopt;
}

bool differentSizes(const QString &a, const QString &b)
{
    return QFileInfo(a).size() != QFileInfo(b).size();
}

// Copies `source` into `folder` as `name` through a hidden staging file and
// a rename that replaces nothing. A name taken meanwhile by the same bytes
// counts as done; by other bytes, the copy takes the next free name.
// Returns the name the copy has.
QString copyInto(const QString &source, const QString &folder, QString name)
{
    const QString staging = mirrorPath(folder, QLatin1String(MirrorFileWork::stagingPrefix) + name);
    QFile::remove(staging); // what an interrupted copy left
    RecordingFiles::copyPrivately(source, staging);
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

// One side of the sync: a folder and its audio files, new copies included.
struct SyncSide
{
    QString folder;
    QStringList names;
};

void recordPendingDeletions(const MirrorFileWork::Folders &folders, const QStringList &pending,
                            MirrorFileWork::SyncReport &report)
{
    for (const QString &name : pending) {
        try {
            MirrorFileWork::deleteCopy(name, folders);
            report.deletionsRecorded.append(name);
        } catch (const AppError &error) {
            report.failures.append(error.description());
        }
    }
}

} // namespace

MirrorFileWork::SyncReport MirrorFileWork::syncFolders(const Folders &folders, const QStringList &pendingDeletions,
                                                       const QString &skipped, const QDateTime &now)
{
    SyncReport report;
    recordPendingDeletions(folders, pendingDeletions, report);
    SyncSide local{folders.local, mirrorAudioNames(folders.local)};
    local.names.removeAll(skipped);
    SyncSide mirror{folders.mirror, mirrorAudioNames(folders.mirror)};
    const QSet<QString> deleted = markedNames(folders.deletions);

    // Copies `name` across unless the other side holds the same bytes
    // under any name.
    auto carry = [&report, &folders](const QString &name, const SyncSide &from, SyncSide &to) {
        const QString source = mirrorPath(from.folder, name);
        if (copyOf(source, to.folder, to.names))
            return;
        try {
            const QString copied = copyInto(source, to.folder, name);
            to.names.append(copied);
            (to.folder == folders.local ? report.downloaded : report.uploaded).append(copied);
            if (copied != name)
                report.keptBoth.append(copied);
        } catch (const AppError &error) {
            report.failures.append(error.description());
        }
    };
    // Whether `name` of `from` goes across: not when the other side has a
    // file of that name and size, nor when a marker says it was deleted
    // and the other side lacks it.
    auto wanted = [&deleted](const QString &name, const SyncSide &from, const SyncSide &to) {
        if (to.names.contains(name))
            return differentSizes(mirrorPath(from.folder, name), mirrorPath(to.folder, name));
        return !deleted.contains(name);
    };

    for (const QString &name : QStringList(mirror.names)) {
        if (!wanted(name, mirror, local))
            continue;
        if (!FileSettling::isSettled(mirrorPath(mirror.folder, name), now))
            report.waiting.append(name);
        else
            carry(name, mirror, local);
    }
    for (const QString &name : QStringList(local.names)) {
        // A clash with a file still being written waits for it to be whole.
        const bool clashWithGrowing =
            mirror.names.contains(name) && !FileSettling::isSettled(mirrorPath(mirror.folder, name), now);
        if (wanted(name, local, mirror) && !clashWithGrowing)
            carry(name, local, mirror);
    }
    return report;
}

QString MirrorFileWork::upload(const QString &fileName, const Folders &folders)
{
    refuseUnlessPlain(fileName);
    const QString source = mirrorPath(folders.local, fileName);
    if (!QFileInfo(source).isFile())
        throw AppError(errorDomain::recordingManager, -1, QStringLiteral("Source file not found"));
    QFile::remove(markerPath(folders.deletions, fileName));
    const QString target = mirrorPath(folders.mirror, fileName);
    if (QFileInfo::exists(target) && !differentSizes(source, target))
        return fileName;
    if (const std::optional<QString> copy = copyOf(source, folders.mirror, mirrorAudioNames(folders.mirror)))
        return *copy;
    return copyInto(source, folders.mirror, fileName);
}

bool MirrorFileWork::ensureLocalCopy(const QString &fileName, const Folders &folders, const QDateTime &now)
{
    refuseUnlessPlain(fileName);
    const QString source = mirrorPath(folders.mirror, fileName);
    if (QFileInfo::exists(mirrorPath(folders.local, fileName)) || !FileSettling::isSettled(source, now))
        return false;
    copyInto(source, folders.local, fileName);
    return true;
}

void MirrorFileWork::deleteCopy(const QString &fileName, const Folders &folders)
{
    refuseUnlessPlain(fileName);
    QFile marker(markerPath(folders.deletions, fileName));
    if (!QDir().mkpath(folders.deletions) || !marker.open(QIODevice::WriteOnly))
        throw AppError(errorDomain::fileManager, -1,
                       QStringLiteral("Cannot record the deletion of %1 in the sync folder").arg(fileName));
    marker.close();
    const QString copy = mirrorPath(folders.mirror, fileName);
    if (QFileInfo::exists(copy))
        FileManager::removeFile(copy);
}

QStringList MirrorFileWork::mirroredNames(const Folders &folders)
{
    return mirrorAudioNames(folders.mirror);
}

QStringList MirrorFileWork::deletedNames(const Folders &folders)
{
    return markedNames(folders.deletions).values();
}

} // namespace quorvel
