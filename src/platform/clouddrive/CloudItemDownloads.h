#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// What playback needs to know of a file that may be an item of the synced
// cloud folder: whether it is one, whether its content is on this machine,
// and a way to ask the sync client for it. The cloud-drive layer implements
// it; without a cloud folder there is no implementation and every file counts
// as local.
class CloudItemDownloads
{
public:
    enum class DownloadStatus {
        NotDownloaded, // only a placeholder is on this machine
        Downloaded,    // a copy is here, but not the latest one
        Current,       // the latest content is here
    };

    struct ItemState
    {
        bool isCloudItem = false;
        std::optional<DownloadStatus> downloadStatus; // none when unknown
    };

    virtual ~CloudItemDownloads() = default;

    // The state of the file at `path`; none when it cannot be read.
    virtual QCoro::Task<std::optional<ItemState>> itemState(QString path) = 0;
    // Asks the sync client to bring the file's content; throws AppError when
    // the request cannot be made.
    virtual QCoro::Task<> startDownloading(QString path) = 0;
};

} // namespace quorvel
