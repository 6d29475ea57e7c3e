#pragma once

#include <QtGlobal>

namespace quorvel {

// The input level of the first channel of interleaved 16-bit audio: the
// average power of the samples added since the previous refresh, in dBFS.
class LevelMeter
{
public:
    LevelMeter();

    void add(const qint16 *interleaved, qsizetype frames, int channels);

    // Takes the samples added since the last refresh as the new level. With
    // none added, the previous level stays: audio arrives in blocks that are
    // not aligned with the refreshes.
    void refresh();

    // 0 dB for a full-scale square wave; minus infinity for digital silence
    // and before any audio arrived.
    float averagePower() const { return m_averagePower; }

private:
    double m_sumOfSquares = 0;
    qsizetype m_count = 0;
    float m_averagePower;
};

} // namespace quorvel
