#include "TimeStretcher.h"

#include "platform/system/AppError.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

namespace {

// 40 ms frames and a 12 ms search: long enough to hold a few periods of a low
// voice, short enough that syllables are not smeared.
constexpr double frameSeconds = 0.040;
constexpr double toleranceSeconds = 0.012;

qsizetype evenFrameLength(int sampleRate)
{
    return 2 * std::max<qsizetype>(8, std::llround(frameSeconds * sampleRate / 2));
}

std::vector<float> periodicHann(qsizetype length)
{
    std::vector<float> window(static_cast<size_t>(length));
    for (qsizetype i = 0; i < length; ++i)
        window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(length)));
    return window;
}

} // namespace

TimeStretcher::TimeStretcher(int sampleRate, int channels, double rate)
    : m_channels(channels)
    , m_rate(rate)
    , m_hop(evenFrameLength(sampleRate) / 2)
    , m_frameLength(evenFrameLength(sampleRate))
    , m_tolerance(std::max<qsizetype>(1, std::llround(toleranceSeconds * sampleRate)))
    , m_window(periodicHann(m_frameLength))
    , m_overlap(size_t(m_hop * channels), 0.0f)
{
    if (sampleRate <= 0 || channels <= 0 || !std::isfinite(rate) || rate <= 0)
        throw AppError(QStringLiteral("TimeStretcher"), -1, QStringLiteral("Invalid time-stretch settings"));
}

void TimeStretcher::process(const float *input, qsizetype frames, std::vector<float> &out)
{
    m_inputFrames += frames;
    if (m_rate == 1.0) {
        out.insert(out.end(), input, input + frames * m_channels);
        return;
    }
    appendInput(input, frames);
    while (canTakeStep())
        takeStep(out);
    dropConsumedInput();
}

void TimeStretcher::finish(std::vector<float> &out)
{
    if (m_rate == 1.0 || m_outputLimit >= 0)
        return;
    m_outputLimit = std::llround(double(m_inputFrames) / m_rate);
    // Silence after the end lets the last input frames reach the output.
    const std::vector<float> silence(size_t(2 * m_frameLength * m_channels), 0.0f);
    while (m_outputFrames < m_outputLimit) {
        if (canTakeStep())
            takeStep(out);
        else
            appendInput(silence.data(), 2 * m_frameLength);
    }
}

bool TimeStretcher::canTakeStep() const
{
    const qsizetype availableEnd = m_inputStart + qsizetype(m_mono.size());
    const qsizetype search = m_previousPosition < 0 ? 0 : m_tolerance;
    return std::llround(m_idealPosition) + search + m_frameLength <= availableEnd;
}

void TimeStretcher::takeStep(std::vector<float> &out)
{
    const bool first = m_previousPosition < 0;
    const qsizetype position = first ? std::llround(m_idealPosition) : bestFramePosition();
    const float *frame = m_input.data() + (position - m_inputStart) * m_channels;
    const qsizetype halfSamples = m_hop * m_channels;

    std::vector<float> output(static_cast<size_t>(halfSamples));
    for (qsizetype i = 0; i < halfSamples; ++i) {
        const float weight = m_window[size_t(i / m_channels)];
        // The very first half is taken as it is: there is nothing to fade from.
        output[size_t(i)] = first ? frame[i] : m_overlap[size_t(i)] + weight * frame[i];
        m_overlap[size_t(i)] = m_window[size_t(m_hop + i / m_channels)] * frame[halfSamples + i];
    }
    appendOutput(output.data(), m_hop, out);

    m_previousPosition = position;
    m_idealPosition += double(m_hop) * m_rate;
}

// The start, near the ideal one, whose first half best continues the
// waveform of the last frame's second half.
qsizetype TimeStretcher::bestFramePosition() const
{
    const qsizetype centre = std::llround(m_idealPosition);
    const qsizetype lowest = std::max(centre - m_tolerance, m_inputStart);
    const qsizetype highest = centre + m_tolerance;
    const qsizetype reference = m_previousPosition + m_hop;

    // A coarse pass over every second start, then the neighbours of the best.
    qsizetype best = centre;
    double bestScore = similarity(centre, reference, 2);
    for (qsizetype candidate = lowest; candidate <= highest; candidate += 2) {
        const double score = similarity(candidate, reference, 2);
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    const qsizetype coarse = best;
    bestScore = similarity(coarse, reference, 1);
    for (qsizetype candidate = std::max(lowest, coarse - 1); candidate <= std::min(highest, coarse + 1); ++candidate) {
        const double score = similarity(candidate, reference, 1);
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

// Cross-correlation normalised by the candidate's energy, over one half frame.
double TimeStretcher::similarity(qsizetype candidate, qsizetype reference, int stride) const
{
    const float *a = m_mono.data() + (reference - m_inputStart);
    const float *b = m_mono.data() + (candidate - m_inputStart);
    double product = 0;
    double energy = 0;
    for (qsizetype i = 0; i < m_hop; i += stride) {
        product += double(a[i]) * double(b[i]);
        energy += double(b[i]) * double(b[i]);
    }
    return product / std::sqrt(energy + 1e-12);
}

void TimeStretcher::appendInput(const float *input, qsizetype frames)
{
    m_input.insert(m_input.end(), input, input + frames * m_channels);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < m_channels; ++channel)
            sum += input[frame * m_channels + channel];
        m_mono.push_back(sum / float(m_channels));
    }
}

void TimeStretcher::dropConsumedInput()
{
    if (m_previousPosition < 0)
        return;
    const qsizetype keepFrom = std::min(m_previousPosition + m_hop, std::llround(m_idealPosition) - m_tolerance);
    const qsizetype drop = std::clamp<qsizetype>(keepFrom - m_inputStart, 0, qsizetype(m_mono.size()));
    // Erase in larger bites: moving the buffer for every block would cost more.
    if (drop < 4 * m_frameLength)
        return;
    m_input.erase(m_input.begin(), m_input.begin() + drop * m_channels);
    m_mono.erase(m_mono.begin(), m_mono.begin() + drop);
    m_inputStart += drop;
}

void TimeStretcher::appendOutput(const float *frames, qsizetype count, std::vector<float> &out)
{
    if (m_outputLimit >= 0)
        count = std::min(count, m_outputLimit - m_outputFrames);
    out.insert(out.end(), frames, frames + count * m_channels);
    m_outputFrames += count;
}

} // namespace quorvel
