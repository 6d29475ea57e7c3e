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
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const double sample = interleaved[frame * channels] / 32768.0;
        m_sumOfSquares += sample * sample;
    }
    m_count += frames;
}

void LevelMeter::refresh()
{
    if (m_count == 0)
        return;
    m_averagePower = float(10.0 * std::log10(m_sumOfSquares / double(m_count)));
    m_sumOfSquares = 0;
    m_count = 0;
}

} // namespace quorvel
