#include "WindowDecoder.h"

#include "CompressionRatio.h"
#include "TokenScorer.h"
#include "Tokenizer.h"
#include "platform/system/AppError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quorvel {

namespace {

void throwIfCancelled(const std::atomic_bool *cancelled)
{
    if (cancelled && cancelled->load())
        throw AppError(QStringLiteral("SpeechEngine"), -1, QStringLiteral("Transcription was cancelled"));
}

// log(sum(exp(x))) over finite entries.
double logSumExp(const std::vector<float> &x)
{
    const float top = *std::max_element(x.begin(), x.end());
    double sum = 0;
    for (float value : x)
        sum += std::exp(double(value - top));
    return double(top) + std::log(sum);
}

} // namespace

double WindowDecoder::Attempt::averageLogProbability() const
{
    return scoredTokens == 0 ? 0 : logProbabilitySum / scoredTokens;
}

WindowDecoder::WindowDecoder(const Tokenizer &tokenizer, const WhisperConfig &config, const DecodingOptions &options)
    : m_tokenizer(tokenizer)
    , m_config(config)
    , m_options(options)
    , m_blankToken(tokenizer.find(QByteArrayLiteral(" ")))
{
}

std::optional<TranscriptionResult> WindowDecoder::decode(TokenScorer &scorer, int windowId,
                                                         const ProgressCallback &progress,
                                                         const std::atomic_bool *cancelled) const
{
    std::mt19937 random(std::uint32_t(windowId) + 1); // reproducible sampling per window
    Attempt kept;
    float temperature = m_options.temperature;
    int fallbacks = 0;
    for (;; ++fallbacks) {
        kept = attempt(scorer, temperature, windowId, fallbacks, progress, cancelled, random);
        if (isSilence(kept))
            return std::nullopt;
        if (!needsFallback(kept) || fallbacks >= m_options.temperatureFallbackCount)
            break;
        temperature += m_options.temperatureIncrementOnFallback;
    }
    TranscriptionResult result;
    result.text = m_tokenizer.decode(kept.tokens);
    result.tokens = kept.tokens;
    result.averageLogProbability = kept.averageLogProbability();
    result.compressionRatio = compressionRatio(kept.tokens);
    result.noSpeechProbability = kept.noSpeechProbability;
    result.temperature = temperature;
    result.fallbacks = fallbacks;
    return result;
}

WindowDecoder::Attempt WindowDecoder::attempt(TokenScorer &scorer, float temperature, int windowId, int fallbacks,
                                              const ProgressCallback &progress, const std::atomic_bool *cancelled,
                                              std::mt19937 &random) const
{
    throwIfCancelled(cancelled);
    Attempt result;
    scorer.reset();
    std::vector<float> logits;
    {
        const auto first = scorer.next(m_config.startOfTranscript);
        logits.assign(first.begin(), first.end());
        result.noSpeechProbability = std::exp(double(logits.at(std::size_t(m_config.noSpeech))) - logSumExp(logits));
    }
    const int prompt = 2;
    const int limit = std::min(m_options.sampleLength, m_config.textContext - prompt);
    auto scores = scorer.next(m_config.noTimestamps);
    for (int step = 0; step < limit; ++step) {
        logits.assign(scores.begin(), scores.end());
        suppress(logits, step == 0);
        const double normaliser = logSumExp(logits);
        const int token = pick(logits, temperature, random);
        const double logProbability = double(logits[std::size_t(token)]) - normaliser;
        result.logProbabilitySum += logProbability;
        ++result.scoredTokens;
        if (step == 0)
            result.firstTokenLogProbability = logProbability;
        if (token == m_config.endOfText)
            break;
        result.tokens.push_back(token);
        throwIfCancelled(cancelled);
        if (progress) {
            const TranscriptionProgress report{m_tokenizer.decode(result.tokens), result.tokens,
                                               result.averageLogProbability(), windowId, double(fallbacks)};
            if (progress(report) == ProgressAnswer::Stop)
                break;
        }
        if (step + 1 < limit)
            scores = scorer.next(token);
    }
    return result;
}

void WindowDecoder::suppress(std::vector<float> &logits, bool firstToken) const
{
    constexpr float never = -std::numeric_limits<float>::infinity();
    std::fill(logits.begin() + m_config.endOfText + 1, logits.end(), never);
    for (int token : m_options.suppressTokens)
        if (token >= 0 && token < int(logits.size()))
            logits[std::size_t(token)] = never;
    if (firstToken && m_options.suppressBlank) {
        logits[std::size_t(m_config.endOfText)] = never;
        if (m_blankToken >= 0)
            logits[std::size_t(m_blankToken)] = never;
    }
}

int WindowDecoder::pick(std::vector<float> &logits, float temperature, std::mt19937 &random) const
{
    if (temperature <= 0)
        return int(std::max_element(logits.begin(), logits.end()) - logits.begin());
    const int k = std::clamp(m_options.topK, 1, int(logits.size()));
    std::vector<int> candidates(logits.size());
    std::iota(candidates.begin(), candidates.end(), 0);
    std::partial_sort(candidates.begin(), candidates.begin() + k, candidates.end(),
                      [&](int a, int b) { return logits[std::size_t(a)] > logits[std::size_t(b)]; });
    std::vector<double> weights(static_cast<std::size_t>(k));
    const float top = logits[std::size_t(candidates[0])];
    for (int i = 0; i < k; ++i)
        weights[std::size_t(i)] = std::exp(double(logits[std::size_t(candidates[std::size_t(i)])] - top) / temperature);
    std::discrete_distribution<int> choose(weights.begin(), weights.end());
    return candidates[std::size_t(choose(random))];
}

bool WindowDecoder::isSilence(const Attempt &attempt) const
{
    return attempt.noSpeechProbability > m_options.noSpeechThreshold
           && attempt.averageLogProbability() < m_options.logProbThreshold;
}

bool WindowDecoder::needsFallback(const Attempt &attempt) const
{
    return compressionRatio(attempt.tokens) > m_options.compressionRatioThreshold
           || attempt.averageLogProbability() < m_options.logProbThreshold
           || attempt.firstTokenLogProbability < m_options.firstTokenLogProbThreshold;
}

} // namespace quorvel
