#include "FileSettling.h"

#include "platform/files/FileManager.h"

namespace quorvel {

bool FileSettling::isSettled(const QString &path, const QDateTime &now)
{
    const std::optional<FileManager::RegularFile> file = FileManager::regularFile(path);
    if (!file)
        return false;
    const qint64 quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(quietPeriod).count();
    return file->modified.msecsTo(now) >= quietMs;
}

} // namespace quorvel
