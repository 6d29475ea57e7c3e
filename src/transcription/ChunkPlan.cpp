#include "ChunkPlan.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Far beyond any recording (over a year), and still a count an int holds.
constexpr double longestDuration = 1.0e6 * ChunkPlan::chunkSeconds;

} // namespace

ChunkPlan::ChunkPlan(double durationSeconds)
{
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0)
        return;
    m_duration = std::min(durationSeconds, longestDuration);
    m_count = int(std::ceil(m_duration / chunkSeconds));
}

ChunkPlan::Range ChunkPlan::range(int index) const
{
    const double start = index * chunkSeconds;
    return {start, std::min(chunkSeconds, m_duration - start)};
}

} // namespace quorvel
