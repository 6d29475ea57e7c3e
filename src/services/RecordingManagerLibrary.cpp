// The local library: the scan of the recordings folder and the group and
// term a recording is filed under.

#include "RecordingManager.h"
#include "platform/system/OffThread.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quorvel {

namespace {

bool isAudioFileName(const QString &name)
{
    static const QSet<QString> extensions = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a")};
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

// A record for an audio file of the folder; runs on a worker thread.
Recording recordingForAudioFile(const QString &path, const QDateTime &now)
{
    const QFileInfo file(path);
    Recording record;
    record.id = file.completeBaseName();
    record.fileName = file.fileName();
    record.createdAt = FileManager::creationDate(path).value_or(now);
    try {
        record.duration = AudioDecoder::fileDuration(path);
    } catch (const AppError &) {
        record.duration = 0;
    }
    record.fileSize = 0;
    return record;
}

// Moves the new file in beside the old one under a hidden name (a copy when
// it lives on another file system), then renames it over the old file: the
// rename replaces atomically, so the folder always holds one whole file.
void swapInFile(const QString &newFilePath, const QString &destination, const QString &staging)
{
    QFile::remove(staging);
    FileManager::moveFile(newFilePath, staging);
    std::error_code error;
    std::filesystem::rename(staging.toStdString(), destination.toStdString(), error);
    if (!error)
        return;
    // Hands the new file back so the caller can try again.
    std::error_code ignored;
    std::filesystem::rename(staging.toStdString(), newFilePath.toStdString(), ignored);
    throw AppError(QStringLiteral("FileManager"), error.value(),
                   QStringLiteral("Could not replace %1: %2").arg(destination, QString::fromStdString(error.message())));
}

} // namespace

QCoro::Task<> RecordingManager::replaceRecordingFile(Recording recording, QString newFilePath)
{
    // The file name comes from records other code built; only a plain name
    // keeps the replacement inside the recordings folder.
    if (!FileManager::isPlainFileName(recording.fileName))
        throw AppError(QStringLiteral("RecordingManager"), -1,
                       QStringLiteral("Not a file name in the recordings folder: ") + recording.fileName);
    const QString folder = recordingsFolder();
    const QString destination = folder + QLatin1Char('/') + recording.fileName;
    const QString staging = folder + QStringLiteral("/.replacing_") + recording.fileName;
    QPointer<RecordingManager> self(this);
    auto swapping = runOffThread([newFilePath, destination, staging] {
        swapInFile(newFilePath, destination, staging);
        return std::pair(AudioDecoder::fileDuration(destination), QFileInfo(destination).size());
    });
    const std::pair<double, qint64> measured = co_await swapping;
    if (!self)
        co_return;
    const auto listed = std::find_if(m_recordings.cbegin(), m_recordings.cend(),
                                     [&](const Recording &entry) { return entry.id == recording.id; });
    if (listed == m_recordings.cend())
        co_return;
    Recording replaced;
    replaced.id = recording.id;
    replaced.chatId = recording.chatId;
    replaced.fileName = recording.fileName;
    replaced.createdAt = recording.createdAt;
    replaced.transcription = recording.transcription;
    replaced.duration = measured.first;
    replaced.fileSize = measured.second;
    QList<Recording> recordings = m_recordings;
    recordings[listed - m_recordings.cbegin()] = replaced;
    setRecordings(std::move(recordings));
}

QCoro::Task<> RecordingManager::reloadLibrary()
{
    QPointer<RecordingManager> self(this);
    auto reload = reloadLocalRecordings();
    QList<Recording> local = co_await reload;
    if (!self)
        co_return;
    setRecordings(std::move(local));
    mergeRecordings();
}

QCoro::Task<QList<Recording>> RecordingManager::reloadLocalRecordings()
{
    const QString folder = recordingsFolder();
    QStringList paths;
    try {
        for (const QString &name : FileManager::listDirectory(folder, FileManager::HiddenFiles::Skip)) {
            if (isAudioFileName(name))
                paths.append(folder + QLatin1Char('/') + name);
        }
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error reading directory: ") + error.description());
        co_return {};
    }
    const QDateTime now = Environment::current().clock().nowDateTime();
    // Every file's duration is read in parallel.
    auto scan = runOffThread([paths, now] {
        return QtConcurrent::blockingMapped(paths, [now](const QString &path) { return recordingForAudioFile(path, now); });
    });
    const QList<Recording> found = co_await scan;

    QList<Recording> recordings;
    QSet<QString> ids;
    for (const Recording &record : found) {
        if (!ids.contains(record.id)) {
            ids.insert(record.id);
            recordings.append(record);
        }
    }
    std::stable_sort(recordings.begin(), recordings.end(),
                     [](const Recording &a, const Recording &b) { return a.createdAt > b.createdAt; });
    co_return recordings;
}

void RecordingManager::updateRecordingMetadata(const Recording &recording, const std::optional<QString> &taskId,
                                               const std::optional<QString> &termId)
{
    const auto listed = std::find_if(m_recordings.cbegin(), m_recordings.cend(),
                                     [&](const Recording &entry) { return entry.id == recording.id; });
    if (listed == m_recordings.cend())
        return;
    Recording filed = recording;
    filed.taskId = taskId;
    filed.termId = termId;
    QList<Recording> recordings = m_recordings;
    recordings[listed - m_recordings.cbegin()] = filed;
    setRecordings(std::move(recordings));
    ConsoleLog::write(QStringLiteral("✅ Updated local recording ") + recording.id + QStringLiteral(" metadata (taskId: ")
                      + taskId.value_or(QStringLiteral("nil")) + QStringLiteral(", termId: ")
                      + termId.value_or(QStringLiteral("nil")) + QLatin1Char(')'));
}

} // namespace quorvel
