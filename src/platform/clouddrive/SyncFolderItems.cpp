#include "SyncFolderItems.h"

#include "FileSettling.h"
#include "SyncFolder.h"

#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/Environment.h"
#include "platform/system/OffThread.h"

#include <QFileInfo>

namespace quorvel {

namespace {

// The file `name` of the recordings folder of the sync folder `folder`.
CloudItemDownloads::DownloadStatus statusOf(const QString &folder, std::optional<OpenFolder::Identity> chosen,
                                            const QString &name, const QDateTime &now)
{
    std::optional<FileManager::RegularFile> file;
    try {
        // A link there, or at any part of the way, is not a recording: the
        // player never opens through one.
        file = FileManager::regularFile(SyncFolder::open(folder, chosen).recordings, name);
    } catch (const AppError &) {
        // a folder that cannot be used holds no copy to play
    }
    if (!file)
        return CloudItemDownloads::DownloadStatus::NotDownloaded;
    return FileSettling::isSettled(file->modified, now) ? CloudItemDownloads::DownloadStatus::Current
                                                        : CloudItemDownloads::DownloadStatus::Downloaded;
}

auto statusJob(QString folder, std::optional<OpenFolder::Identity> chosen, QString name, QDateTime now)
{
    return [=] { return statusOf(folder, chosen, name, now); };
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
    auto reading = runOffThread(statusJob(m_folder->chosenFolder(), m_folder->identity(), QFileInfo(path).fileName(),
                                          Environment::current().clock().nowDateTime()));
    const DownloadStatus status = co_await std::move(reading);
    co_return ItemState{true, status};
}

QCoro::Task<> SyncFolderItems::startDownloading(QString)
{
    co_return;
}

} // namespace quorvel
