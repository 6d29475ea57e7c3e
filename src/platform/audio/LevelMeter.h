#pragma once

#include <QtGlobal>

#include <atomic>

namespace quorvel {

// The input level of the first channel of interleaved 16-bit audio: the
// average power of the samples added since the previous refresh, in dBFS.
//
// One thread adds audio (the capture thread), one other thread refreshes and
// reads the level (the main thread), and neither ever waits for the other:
// the capture thread publishes running totals under a sequence number, and a
// refresh takes the difference to the totals it saw last.
class LevelMeter
{
public:
    LevelMeter();

    // From the adding thread only.
    void add(const qint16 *interleaved, qsizetype frames, int channels);

    // From the reading thread only. Takes the samples added since the last
    // refresh as the new level. With none added, the previous level stays:
    // audio arrives in blocks that are not aligned with the refreshes.
    void refresh();

    // From the reading thread only. 0 dB for a full-scale square wave; minus
    // infinity for digital silence and before any audio arrived.
    float averagePower() const { return m_averagePower; }

private:
    struct Totals
    {
        quint64 sumOfSquares = 0;
        quint64 frames = 0;
    };
    Totals publishedTotals() const;

    // Written by the adding thread. The totals only ever grow and wrap
    // around; differences of them stay exact.
    std::atomic<quint64> m_sequence{0};
    std::atomic<quint64> m_sumOfSquares{0};
    std::atomic<quint64> m_frames{0};

    // The reading thread's own.
    Totals m_seen;
    float m_averagePower;
};

} // namespace quorvel
