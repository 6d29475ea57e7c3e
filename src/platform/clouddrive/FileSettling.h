#pragma once

#include <QDateTime>

#include <chrono>

namespace quorvel {

// Whether a file that another program may still be writing is complete. A
// sync client, a network copy or a user's file manager writes a file bit by
// bit and each write moves its modification time; one whose time stands
// still for `quietPeriod` is taken as whole.
class FileSettling
{
public:
    static constexpr std::chrono::seconds quietPeriod{2};

    // True when a file last written at `lastModified` has rested for
    // `quietPeriod` at `now`.
    static bool isSettled(const QDateTime &lastModified, const QDateTime &now);
};

} // namespace quorvel
