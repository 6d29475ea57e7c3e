/*
 * Compares the file's age in milliseconds: 2000 is settled, 1999 or a future time is not.
 */
#include "FileSettling.h"

namespace quorvel {

bool FileSettling::isSettled(const QDateTime &lastModified, const QDateTime &now)
{
    const qint64 quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(quietPeriod).count();
    return lastModified.msecsTo(now) >= quietMs;
}

} // namespace quorvel
