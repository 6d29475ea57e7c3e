#include "SyncFolderItems.h"

#include "FileSettling.h"
#include "SyncFolder.h"

#include "platform/files/FileManager.h"
#include "platform/system/Environment.h"
#include "platform/system/OffThread.h"

namespace quorvel {

namespace {

CloudItemDownloads::DownloadStatus statusOf(const QString &path, const QDateTime &now)
{
    // A link there is not a recording: the player never opens through one.
    if (!FileManager::regularFile(path))
        return CloudItemDownloads::DownloadStatus::NotDownloaded;
    return FileSettling::isSettled(path, now) ? CloudItemDownloads::DownloadStatus::Current
                                              : CloudItemDownloads::DownloadStatus::Downloaded;
}

auto statusJob(QString path, QDateTime now)
{
    return [path, now] { return statusOf(path, now); };
}

} // namespace

SyncFolderItems::SyncFolderItems(SyncFolder &folder)
    : m_folder(&folder)
{
}

QCoro::Task<std::optional<CloudItemDownloads::ItemState>> SyncFolderItems::itemState(QString path)
{
    if (!m_folder || !m_folder->contains(path))
        co_return ItemState{};
    auto reading = runOffThread(statusJob(path, Environment::current().clock().nowDateTime()));
    const DownloadStatus status = co_await std::move(reading);
    co_return ItemState{true, status};
}

QCoro::Task<> SyncFolderItems::startDownloading(QString)
{
    co_return;
}

} // namespace quorvel
