// The local library: the scan of the recordings folder, the photos kept
// beside the recordings and the group and term a recording is filed under.

#include "RecordingManager.h"
#include "WorkerThread.h"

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

} // namespace

QCoro::Task<> RecordingManager::refreshRecordings(bool loadMore, bool force)
{
    Q_UNUSED(force) // the throttle belongs to the cloud list
    // The recordings known from chat rooms join here with the cloud list;
    // until then a refresh is the reload of the local folder.
    if (loadMore)
        co_return;
    auto reload = reloadLibrary();
    co_await reload;
}

QCoro::Task<> RecordingManager::reloadLibrary()
{
    QPointer<RecordingManager> self(this);
    auto reload = reloadLocalRecordings();
    QList<Recording> local = co_await reload;
    if (self)
        setRecordings(std::move(local));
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
    auto scan = runOnWorkerThread([paths, now] {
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

QString RecordingManager::sessionPhotoPath(const QString &recordingId, int index) const
{
    return recordingsFolder() + QLatin1Char('/') + recordingId + QStringLiteral("_photo_%1.jpg").arg(index);
}

void RecordingManager::deleteSessionPhotos(const QString &recordingId) const
{
    for (int index = 0; index < 4; ++index)
        QFile::remove(sessionPhotoPath(recordingId, index));
}

} // namespace quorvel
