#pragma once

#include "CloudItemDownloads.h"

#include <QPointer>

namespace quorvel {

class SyncFolder;

// The download state of the sync folder's files, for playback to wait on.
// A plain folder has no placeholders: a file of its recordings folder is
// NotDownloaded while it is not there, Downloaded while the sync client is
// still writing it, and Current once it is there and no longer growing
// (FileSettling). Files elsewhere are not items of the folder. Nothing can
// be asked of the sync client: it brings every file on its own.
class SyncFolderItems final : public CloudItemDownloads
{
public:
    // `folder` may go before this object; its files then count as local.
    explicit SyncFolderItems(SyncFolder &folder);

    QCoro::Task<std::optional<ItemState>> itemState(QString path) override;
    QCoro::Task<> startDownloading(QString path) override;

private:
    QPointer<SyncFolder> m_folder;
};

} // namespace quorvel
