#include "LocalRecordings.h"

#include "LibraryFileWork.h"
#include "RecordingBackups.h"
#include "RecordingFiles.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OffThread.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// The audio files of the folder but `skipped`, each with an id of its own,
// after restoring what a crash cut short when `recover` (and removing what
// imports left before `startedAt`). Throws when the folder cannot be listed.
QStringList listAudioFiles(const QString &folder, bool recover, const QDateTime &startedAt, const QString &skipped)
{
    if (recover) {
        RecordingBackups::recoverFromCheckpoints(folder);
        LibraryFileWork::removeAbandonedImports(folder, startedAt);
    }
    QStringList paths;
    for (const QString &name : FileManager::listDirectory(folder, FileManager::HiddenFiles::Skip)) {
        if (RecordingFiles::isAudioFileName(name) && name != skipped)
            paths.append(folder + QLatin1Char('/') + name);
    }
    LibraryFileWork::settleIds(paths);
    return paths;
}

// A record for an audio file of the folder.
Recording recordingForAudioFile(const QString &path, const QDateTime &now)
{
    const QFileInfo file(path);
    Recording record;
    record.id = LibraryFileWork::recordingIdOf(path);
    record.fileName = file.fileName();
    record.chatTitle = LibraryFileWork::storedTitleOf(path);
    record.createdAt = RecordingFiles::recordedAt(path).value_or(now);
    try {
        record.duration = AudioDecoder::fileDuration(path);
    } catch (const AppError &) {
        record.duration = 0;
    }
    record.fileSize = 0;
    return record;
}

// The first record of each id, newest first (stable for equal dates).
QList<Recording> uniqueNewestFirst(QList<Recording> found)
{
    QList<Recording> recordings;
    QSet<QString> ids;
    for (Recording &record : found) {
        if (!ids.contains(record.id)) {
            ids.insert(record.id);
            recordings.append(std::move(record));
        }
    }
    std::stable_sort(recordings.begin(), recordings.end(),
                     [](const Recording &a, const Recording &b) { return a.createdAt > b.createdAt; });
    return recordings;
}

// Moves the new file in beside the old one under a hidden name (a copy when
// it lives on another file system), syncs it, then renames it over the old
// file: the rename replaces atomically, so the folder always holds one whole
// file. The new file keeps the old one's date: a recording whose name is
// not the recorder's is dated by its file. Returns the new file's duration
// and size.
std::pair<double, qint64> swapInFile(const QString &newFilePath, const QString &destination, const QString &staging)
{
    const std::optional<QDateTime> recorded = FileManager::creationDate(destination);
    QFile::remove(staging);
    FileManager::moveFile(newFilePath, staging);
    try {
        RecordingFiles::restrictToOwner(staging);
        if (recorded)
            RecordingFiles::keepDate(staging, *recorded);
        RecordingFiles::syncFile(staging);
        // Retired before the swap: a crash in between leaves the old audio,
        // which its checkpoint no longer outgrows, never the new audio
        // beside a larger old copy that the next start would restore.
        RecordingBackups::retireCheckpoint(destination);
        RecordingFiles::renameOver(staging, destination);
    } catch (const AppError &) {
        // Hands the new file back so the caller can try again.
        std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(newFilePath).constData());
        throw;
    }
    return {AudioDecoder::fileDuration(destination), QFileInfo(destination).size()};
}

auto listingJob(QString folder, bool recover, QDateTime startedAt, QString skipped)
{
    return [folder, recover, startedAt, skipped] { return listAudioFiles(folder, recover, startedAt, skipped); };
}

auto probeJob(QString path, QDateTime now)
{
    return [path, now] { return recordingForAudioFile(path, now); };
}

auto swapJob(QString newFilePath, QString destination, QString staging)
{
    return [newFilePath, destination, staging] { return swapInFile(newFilePath, destination, staging); };
}

} // namespace

LocalRecordings::LocalRecordings(QObject *parent)
    : QObject(parent)
    , m_startedAt(QDateTime::currentDateTimeUtc())
{
    RecordingFiles::createFolder();
}

QCoro::Task<QList<Recording>> LocalRecordings::reloadLocalRecordings()
{
    if (m_beforeScan) {
        QPointer<LocalRecordings> self(this);
        auto before = m_beforeScan();
        co_await std::move(before);
        if (!self)
            co_return {};
    }
    const QString folder = RecordingFiles::folder();
    const bool recover = !std::exchange(m_recoveryStarted, true);
    const QDateTime now = Environment::current().clock().nowDateTime();
    QStringList paths;
    try {
        auto listing = runOffThread(listingJob(folder, recover, m_startedAt, m_fileInProgress));
        paths = co_await listing;
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error reading directory: ") + error.description());
        co_return {};
    }
    // Every probe is on the thread pool before the first is awaited, so the
    // files are examined in parallel.
    std::vector<QCoro::Task<Recording>> probes;
    probes.reserve(size_t(paths.size()));
    for (const QString &path : paths)
        probes.push_back(runOffThread(probeJob(path, now)));

    QList<Recording> found;
    found.reserve(paths.size());
    for (QCoro::Task<Recording> &probe : probes) {
        Recording record = co_await std::move(probe);
        found.append(std::move(record));
    }
    QList<Recording> recordings = uniqueNewestFirst(std::move(found));
    co_return recordings;
}

QCoro::Task<> LocalRecordings::reload()
{
    QPointer<LocalRecordings> self(this);
    auto scan = reloadLocalRecordings();
    QList<Recording> found = co_await scan;
    if (self)
        setRecordings(std::move(found));
}

void LocalRecordings::insertRecording(const Recording &record)
{
    QList<Recording> recordings = m_recordings;
    recordings.prepend(record);
    setRecordings(std::move(recordings));
}

bool LocalRecordings::removeRecording(const QString &id)
{
    QList<Recording> recordings = m_recordings;
    const auto listed =
        std::find_if(recordings.begin(), recordings.end(), [&](const Recording &entry) { return entry.id == id; });
    if (listed == recordings.end())
        return false;
    recordings.erase(listed);
    setRecordings(std::move(recordings));
    return true;
}

bool LocalRecordings::updateRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                              const std::optional<QString> &termId)
{
    const auto listed = std::find_if(m_recordings.cbegin(), m_recordings.cend(),
                                     [&](const Recording &entry) { return entry.id == recordingId; });
    if (listed == m_recordings.cend())
        return false;
    Recording filed = *listed;
    filed.taskId = taskId;
    filed.termId = termId;
    replaceRecording(filed);
    ConsoleLog::write(QStringLiteral("✅ Updated local recording ") + recordingId + QStringLiteral(" metadata (taskId: ")
                      + taskId.value_or(QStringLiteral("nil")) + QStringLiteral(", termId: ")
                      + termId.value_or(QStringLiteral("nil")) + QLatin1Char(')'));
    return true;
}

bool LocalRecordings::updateChatTitle(const QString &recordingId, const std::optional<QString> &chatId,
                                      const std::optional<QString> &title)
{
    const auto listed = std::find_if(m_recordings.cbegin(), m_recordings.cend(), [&](const Recording &entry) {
        return entry.id == recordingId || (chatId && entry.chatId == chatId);
    });
    if (listed == m_recordings.cend() || !title || title->isEmpty() || listed->chatTitle == title)
        return false;
    Recording titled = *listed;
    titled.chatTitle = title;
    storeTitle(titled);
    return replaceRecording(titled);
}

void LocalRecordings::storeTitle(const Recording &titled)
{
    // A few bytes, not synced: written here, in order with the scans, so a
    // scan that starts after a rename already reads the new title.
    if (!FileManager::isPlainFileName(titled.fileName))
        return;
    try {
        LibraryFileWork::storeTitle(RecordingFiles::pathOf(titled.fileName), titled.chatTitle.value_or(QString()));
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ The title of %1 is shown but not kept: %2")
                              .arg(titled.fileName, error.description()));
    }
}

QCoro::Task<> LocalRecordings::replaceRecordingFile(Recording recording, QString newFilePath)
{
    // The file name comes from records other code built; only a plain name
    // keeps the replacement inside the recordings folder.
    if (!FileManager::isPlainFileName(recording.fileName))
        throw AppError(errorDomain::recordingManager, -1,
                       QStringLiteral("Not a file name in the recordings folder: ") + recording.fileName);
    const QString destination = RecordingFiles::pathOf(recording.fileName);
    const QString staging =
        RecordingFiles::pathOf(RecordingFiles::fittingName(QStringLiteral(".replacing_") + recording.fileName));
    QPointer<LocalRecordings> self(this);
    auto swapping = runOffThread(swapJob(newFilePath, destination, staging));
    const std::pair<double, qint64> measured = co_await swapping;
    if (!self)
        co_return;
    Recording replaced;
    replaced.id = recording.id;
    replaced.chatId = recording.chatId;
    replaced.fileName = recording.fileName;
    replaced.createdAt = recording.createdAt;
    replaced.transcription = recording.transcription;
    replaced.duration = measured.first;
    replaced.fileSize = measured.second;
    replaceRecording(replaced);
}

bool LocalRecordings::replaceRecording(const Recording &record)
{
    const auto listed = std::find_if(m_recordings.cbegin(), m_recordings.cend(),
                                     [&](const Recording &entry) { return entry.id == record.id; });
    if (listed == m_recordings.cend())
        return false;
    QList<Recording> recordings = m_recordings;
    recordings[listed - m_recordings.cbegin()] = record;
    setRecordings(std::move(recordings));
    return true;
}

void LocalRecordings::setRecordings(QList<Recording> recordings)
{
    if (assignIfChanged(m_recordings, std::move(recordings)))
        emit recordingsChanged();
}

} // namespace quorvel

#include "moc_LocalRecordings.cpp"
