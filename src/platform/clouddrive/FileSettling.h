#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace quorvel {

// Whether a file that another program may still be writing is complete. A
// sync client, a network copy or a user's file manager writes a file bit by
// bit and each write moves its modification time; one whose time stands
// still for `quietPeriod` is taken as whole. Blocking: off the main thread.
class FileSettling
{
public:
    static constexpr std::chrono::seconds quietPeriod{2};

    // True when a regular file (not a link) has that path and was last
    // written at least `quietPeriod` before `now`.
    static bool isSettled(const QString &path, const QDateTime &now);
};

} // namespace quorvel
