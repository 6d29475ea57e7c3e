/*
 * Measures loudness across two threads without a lock. add() sums squares of the first channel and
 * publishes running totals between two changes of a sequence number; publishedTotals() retries
 * until it has read a matching pair. refresh() turns the growth since its last call into decibels.
 */
#include "LevelMeter.h"

#include <cmath>
#include <limits>

namespace quorvel {

LevelMeter::LevelMeter()
    : m_averagePower(-std::numeric_limits<float>::infinity())
{
}

void LevelMeter::add(const qint16 *interleaved, qsizetype frames, int channels)
{
    // Summed locally first, so the sequence number is odd only for a few stores. A square is at
    // most 2^30, which leaves 64 bits ample room for a block.
    quint64 sumOfSquares = 0;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const qint64 sample = interleaved[frame * channels];
        sumOfSquares += quint64(sample * sample);
    }
    // An odd sequence number tells the reader that the totals are changing.
    const quint64 sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    // A separate load and store are enough because only one thread writes the totals.
    m_sumOfSquares.store(m_sumOfSquares.load(std::memory_order_relaxed) + sumOfSquares, std::memory_order_relaxed);
    m_frames.store(m_frames.load(std::memory_order_relaxed) + quint64(frames), std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

LevelMeter::Totals LevelMeter::publishedTotals() const
{
    for (;;) {
        // Pairs with the release store that ends add(): an even number seen here brings the totals
        // published with it.
        const quint64 before = m_sequence.load(std::memory_order_acquire);
        Totals totals{m_sumOfSquares.load(std::memory_order_relaxed), m_frames.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        // The writer changes the totals within a few instructions: try again.
        if (before % 2 == 0 && m_sequence.load(std::memory_order_relaxed) == before)
            return totals;
    }
}

void LevelMeter::refresh()
{
    const Totals totals = publishedTotals();
    const quint64 frames = totals.frames - m_seen.frames;
    if (frames == 0)
        return;
    // The mean square is set against full scale: samples of ±16384 give 2^28 / 2^30 = 0.25, about
    // -6 dB. Silence gives the logarithm of zero, minus infinity.
    const quint64 sumOfSquares = totals.sumOfSquares - m_seen.sumOfSquares;
    m_seen = totals;
    // Full scale is 32768, squared 2^30.
    m_averagePower = float(10.0 * std::log10(double(sumOfSquares) / double(frames) / double(1 << 30)));
}

} // namespace quorvel
