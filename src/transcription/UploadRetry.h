#pragma once

#include "platform/system/Clock.h"

#include <array>
#include <optional>

namespace quorvel {

class AppError;

// When a failed upload of a chunk is sent again. Only failures that a later
// try may not repeat count: the service's own trouble (a 5xx status, 408
// request timeout, 429 too many requests), a request that timed out and a
// connection that failed or dropped. A refusal of the request itself (a bad
// key, a file too large, an unreadable reply) would fail the same way again.
// Each chunk gets up to three more tries, after 2, 8 and 30 seconds of the
// application's clock.
class UploadRetry
{
public:
    static constexpr std::array<Clock::Duration, 3> delays{std::chrono::seconds(2), std::chrono::seconds(8),
                                                           std::chrono::seconds(30)};

    static bool mayChangeOnRetry(const AppError &failure);
    // The wait before try `retry` (from 0), none when the tries are spent
    // or the failure would not change.
    static std::optional<Clock::Duration> delayBefore(int retry, const AppError &failure);
};

} // namespace quorvel
