#include "EarlyStopRule.h"

#include "platform/speech/SpeechEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

int wholeWindow(double window)
{
    if (std::isnan(window))
        return int(EarlyStopRule::defaultWindow);
    return int(std::clamp(window, 0.0, double(std::numeric_limits<int>::max())));
}

} // namespace

EarlyStopRule::EarlyStopRule(double window, DecodingOptions options)
    : m_window(wholeWindow(window))
    , m_options(std::move(options))
{
}

ProgressAnswer EarlyStopRule::answer(const TranscriptionProgress &report) const
{
    // Both tests wait for more tokens than the window: the first few tokens
    // of a window are often uncertain, and stopping on them would cut
    // windows the engine decodes well as a whole.
    const auto count = qsizetype(report.tokens.size());
    if (count <= m_window)
        return ProgressAnswer::Continue;
    if (m_window > 0) {
        const std::span<const int> latest(report.tokens.data() + (count - m_window), size_t(m_window));
        // A ratio that is not a number compares false: it never stops.
        if (SpeechEngine::compressionRatio(latest) > m_options.compressionRatioThreshold)
            return ProgressAnswer::Stop;
    }
    if (report.averageLogProbability && *report.averageLogProbability < m_options.logProbThreshold)
        return ProgressAnswer::Stop;
    return ProgressAnswer::Continue;
}

} // namespace quorvel
