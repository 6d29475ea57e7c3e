#pragma once

namespace quorvel {

// The 600-second pieces a long recording is transcribed in: chunk i starts
// at i × 600 s and lasts the smaller of 600 s and what is left. A duration
// that is not a finite, non-negative number gives no chunks.
class ChunkPlan
{
public:
    static constexpr double chunkSeconds = 600.0;

    struct Range
    {
        double start = 0;
        double length = 0;
    };

    explicit ChunkPlan(double durationSeconds);

    double duration() const { return m_duration; }
    int count() const { return m_count; }
    Range range(int index) const;

private:
    double m_duration = 0;
    int m_count = 0;
};

} // namespace quorvel
