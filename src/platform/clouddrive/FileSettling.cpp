#include "FileSettling.h"

#include <QFileInfo>

namespace quorvel {

bool FileSettling::isSettled(const QString &path, const QDateTime &now)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    const qint64 quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(quietPeriod).count();
    return file.lastModified().msecsTo(now) >= quietMs;
}

} // namespace quorvel
