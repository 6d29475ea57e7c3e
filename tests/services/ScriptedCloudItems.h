/*
 * Plays the cloud drive for tests: its answers come from public fields a test may change between
 * calls.
 */
#pragma once

#include "platform/clouddrive/CloudItemDownloads.h"
#include "platform/system/AppError.h"

#include <QStringList>

namespace quorvel::test {

// A cloud folder whose items' states the test sets; records download requests.
class ScriptedCloudItems final : public CloudItemDownloads
{
public:
    QCoro::Task<std::optional<ItemState>> itemState(QString path) override
    {
        ++stateReads;
        if (!readable)
            co_return std::nullopt;
        // The status is given for paths outside cloudPaths too; the list decides only the first
        // member.
        co_return ItemState{cloudPaths.contains(path), status};
    }

    QCoro::Task<> startDownloading(QString path) override
    {
        // Noted before the error is thrown, so a failed request is listed as well.
        downloadRequests.append(path);
        if (!downloadError.isEmpty())
            throw AppError(QStringLiteral("CloudDrive"), -1, downloadError);
        co_return;
    }

    QStringList cloudPaths;
    std::optional<DownloadStatus> status = DownloadStatus::Current;
    bool readable = true;
    QString downloadError;
    int stateReads = 0;
    QStringList downloadRequests;
};

} // namespace quorvel::test
