/*
 * Turns one audio window into text by running whole attempts at rising temperatures until one
 * passes the checks. decode() drives the loop: each attempt is a beamSearch() or sample() run,
 * both of which open with begin() to feed the prompt and then alternate between masking scores
 * with suppress(), choosing tokens and asking the scorer for the next rows. What an attempt learns
 * travels in its Attempt, which isSilence(), needsFallback() and isLikelier() judge afterwards.
 * The methods are const and the random generator is local to decode(), so no call leaves decoder
 * state behind for the next one.
 */
#include "WindowDecoder.h"

#include "Cancellation.h"
#include "CompressionRatio.h"
#include "TensorMath.h"
#include "TokenScorer.h"
#include "Tokenizer.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quorvel {

namespace {

using tensormath::logSumExp;

// The `count` highest finite entries, best first (the lower token first on a tie).
std::vector<int> bestTokens(std::span<const float> logits, int count)
{
    // Kept sorted while scanning, so `best.back()` is the entry to beat; `count` must be at least
    // 1. With scores {1, 3, 3, 2} and count 2 the list goes [0], [1, 0], [1, 2], and token 3 is
    // skipped because 2 does not exceed 3.
    std::vector<int> best;
    for (int token = 0; token < int(logits.size()); ++token) {
        const float value = logits[std::size_t(token)];
        if (!std::isfinite(value) || (int(best.size()) == count && value <= logits[std::size_t(best.back())]))
            continue;
        // The comparison is strict, so an equal score goes in behind the earlier token.
        auto at = std::find_if(best.begin(), best.end(), [&](int other) { return value > logits[std::size_t(other)]; });
        best.insert(at, token);
        if (int(best.size()) > count)
            best.pop_back();
    }
    return best;
}

struct Beam
{
    std::vector<int> tokens;
    double logProbabilitySum = 0;
    double firstTokenLogProbability = 0;
    bool ended = false; // by end of text, whose log-probability is in the sum
};

struct Candidate
{
    // Log-probability sum of the whole beam including this token, whereas `logProbability` is the
    // token's own share.
    double score;
    int source;
    int token;
    double logProbability;
};

// Sums can be compared without dividing by length because the live beams of one step all hold the
// same number of tokens.
bool rankedBefore(const Candidate &a, const Candidate &b)
{
    return a.score > b.score;
}

} // namespace

double WindowDecoder::Attempt::averageLogProbability() const
{
    // With nothing scored the average is 0, the logarithm of certainty, which also avoids dividing
    // by zero.
    return scoredTokens == 0 ? 0 : logProbabilitySum / scoredTokens;
}

// The tokenizer is held by reference and must outlive the decoder; the configuration and options
// are copies. A width below 1 becomes 1, which makes decode() use sample() at temperature 0 as
// well.
WindowDecoder::WindowDecoder(const Tokenizer &tokenizer, const WhisperConfig &config, const DecodingOptions &options,
                             int beamWidth)
    : m_tokenizer(tokenizer)
    , m_config(config)
    , m_options(options)
    , m_beamWidth(std::max(1, beamWidth))
    , m_blankToken(tokenizer.find(QByteArrayLiteral(" ")))
{
}

std::optional<TranscriptionResult> WindowDecoder::decode(TokenScorer &scorer, int windowId,
                                                         std::span<const int> previousText,
                                                         const ProgressCallback &progress,
                                                         const std::atomic_bool *cancelled) const
{
    // One generator serves all attempts of the window, so a retry continues its sequence instead
    // of replaying the same draws.
    std::mt19937 random(std::uint32_t(windowId) + 1); // reproducible sampling per window
    const std::vector<int> tokens = prompt(previousText);
    std::optional<Attempt> kept, likeliestFailed;
    float temperature = m_options.temperature;
    int fallbacks = 0;
    for (;; ++fallbacks) {
        const Context context{scorer, windowId, fallbacks, progress, cancelled};
        Attempt attempt = temperature <= 0 && m_beamWidth > 1 ? beamSearch(context, tokens)
                                                              : sample(context, tokens, temperature, random);
        attempt.temperature = temperature;
        // Must come before needsFallback(): the low average that marks silence would also count as
        // a failure there and cause a retry. Silence in a later attempt also discards any failed
        // attempt kept so far.
        if (isSilence(attempt))
            return std::nullopt;
        // A passing attempt wins outright and is not compared with the failed ones before it.
        if (!needsFallback(attempt)) {
            kept = std::move(attempt);
            break;
        }
        if (!likeliestFailed || isLikelier(attempt, *likeliestFailed))
            likeliestFailed = std::move(attempt);
        // Checked after the attempt has run, so a count of 2 allows three attempts, with
        // `fallbacks` 0, 1 and 2.
        if (fallbacks >= m_options.temperatureFallbackCount) {
            kept = std::move(likeliestFailed);
            break;
        }
        // Raised only when another attempt follows, so after the loop `temperature` is still that
        // of the last attempt, which the check below relies on.
        temperature += m_options.temperatureIncrementOnFallback;
    }
    // The progress callback last heard the final attempt; a kept earlier one
    // is reported again so that the window's last report is its result.
    if (kept->tokens != kept->lastReported || kept->temperature != temperature)
        report({scorer, windowId, fallbacks, progress, cancelled}, *kept, kept->tokens, kept->averageLogProbability());
    TranscriptionResult result;
    result.text = m_tokenizer.decode(kept->tokens);
    result.tokens = kept->tokens;
    result.averageLogProbability = kept->averageLogProbability();
    result.compressionRatio = compressionRatio(kept->tokens);
    result.noSpeechProbability = kept->noSpeechProbability;
    // The temperature belongs to the kept attempt but `fallbacks` to the last one run: if attempts
    // at 0, 0.2 and 0.4 all fail and the first is kept, the result says temperature 0 and 2
    // fallbacks.
    result.temperature = kept->temperature;
    result.fallbacks = fallbacks;
    return result;
}

// Among attempts that all failed a check: one whose text does not repeat
// itself beats one that does, then the higher average log-probability wins
// (the earlier, colder attempt on a tie). The hottest attempt, which Whisper
// keeps, is usually the least faithful: it turned a name at the start of a
// sentence, which only failed the first-token check, into other words.
bool WindowDecoder::isLikelier(const Attempt &candidate, const Attempt &best) const
{
    const bool candidateRepeats = compressionRatio(candidate.tokens) > m_options.compressionRatioThreshold;
    const bool bestRepeats = compressionRatio(best.tokens) > m_options.compressionRatioThreshold;
    // When just one of the two repeats itself, the candidate wins exactly if that one is `best`.
    if (candidateRepeats != bestRepeats)
        return bestRepeats;
    return candidate.averageLogProbability() > best.averageLogProbability();
}

// [<|startofprev|> previous text] <|startoftranscript|> <|notimestamps|>,
// with at most the last half context of previous text.
std::vector<int> WindowDecoder::prompt(std::span<const int> previousText) const
{
    std::vector<int> tokens;
    if (!previousText.empty()) {
        // The 1 leaves room for the startOfPrevious marker. With a textContext of 448, at most 223
        // tokens are kept, taken from the end so that the newest text survives; the full prompt is
        // then 226 tokens long.
        const std::size_t kept = std::min(previousText.size(), std::size_t(m_config.textContext / 2 - 1));
        tokens.push_back(m_config.startOfPrevious);
        tokens.insert(tokens.end(), previousText.end() - std::ptrdiff_t(kept), previousText.end());
    }
    tokens.push_back(m_config.startOfTranscript);
    tokens.push_back(m_config.noTimestamps);
    return tokens;
}

// Prompt and new tokens share the text context, so a long prompt shortens the output: 226 prompt
// tokens out of 448 leave at most 222 steps. At zero or below, the decoding loops do not run.
int WindowDecoder::limit(std::size_t promptLength) const
{
    return std::min(m_options.sampleLength, m_config.textContext - int(promptLength));
}

// Runs the prompt: notes the no-speech probability and returns the scores
// of the first token.
std::vector<float> WindowDecoder::begin(const Context &context, std::span<const int> prompt, Attempt &attempt) const
{
    throwIfCancelled(context.cancelled);
    // Asks for the rows of the last two prompt positions. This depends on prompt() ending in
    // startOfTranscript and noTimestamps: the first row follows the start token, the second
    // predicts the first text token.
    const auto scores = context.scorer.start(prompt, 2);
    const auto vocabulary = std::size_t(m_config.vocabularySize);
    const auto afterStart = scores.first(vocabulary);
    // Softmax of a single entry, over the full vocabulary and before suppress() masks anything;
    // noSpeech would otherwise be masked if its id lies above endOfText.
    attempt.noSpeechProbability = std::exp(double(afterStart[std::size_t(m_config.noSpeech)]) - logSumExp(afterStart));
    // Copied into a vector of its own because suppress() overwrites the scores in place.
    return {scores.begin() + std::ptrdiff_t(vocabulary), scores.begin() + std::ptrdiff_t(2 * vocabulary)};
}

// Tells the progress callback; true when it asks to stop.
bool WindowDecoder::report(const Context &context, Attempt &attempt, std::span<const int> tokens,
                           double averageLogProbability) const
{
    if (!context.progress)
        return false;
    // Remembered so that decode() can tell whether the listener already has the final text; in a
    // beam search the leading beam reported here may not be the one kept.
    attempt.lastReported.assign(tokens.begin(), tokens.end());
    const TranscriptionProgress progress{m_tokenizer.decode(tokens), attempt.lastReported, averageLogProbability,
                                         context.windowId, double(context.fallbacks)};
    return context.progress(progress) == ProgressAnswer::Stop;
}

WindowDecoder::Attempt WindowDecoder::sample(const Context &context, std::span<const int> prompt, float temperature,
                                             std::mt19937 &random) const
{
    Attempt result;
    std::vector<float> logits = begin(context, prompt, result);
    const int sources[] = {0};
    const int steps = limit(prompt.size());
    for (int step = 0; step < steps; ++step) {
        // Masking comes before the normaliser, so log-probabilities are relative to the tokens
        // still allowed.
        suppress(logits, step == 0);
        const double normaliser = logSumExp(logits);
        const int token = pick(logits, temperature, random);
        // Taken from the unscaled logits even when sampling, so averages from different
        // temperatures can be held against the same thresholds.
        const double logProbability = double(logits[std::size_t(token)]) - normaliser;
        result.logProbabilitySum += logProbability;
        ++result.scoredTokens;
        if (step == 0)
            result.firstTokenLogProbability = logProbability;
        // The end token is scored but not stored: log-probabilities -0.2, -0.4 and a final -0.3
        // give two tokens, three scored and an average of -0.3.
        if (token == m_config.endOfText)
            break;
        result.tokens.push_back(token);
        throwIfCancelled(context.cancelled);
        if (report(context, result, result.tokens, result.averageLogProbability()))
            break;
        // The last permitted step needs no further scores, so the scorer is not run for them.
        if (step + 1 < steps) {
            const int next[] = {token};
            const auto scores = context.scorer.step(sources, next);
            logits.assign(scores.begin(), scores.end());
        }
    }
    return result;
}

WindowDecoder::Attempt WindowDecoder::beamSearch(const Context &context, std::span<const int> prompt) const
{
    Attempt result;
    const auto vocabulary = std::size_t(m_config.vocabularySize);
    std::vector<float> rows = begin(context, prompt, result);
    // One empty beam matches the single row begin() returns; the search widens from the first
    // step's offers.
    std::vector<Beam> live(1), finished;
    bool stopped = false;
    const int steps = limit(prompt.size());
    std::vector<std::vector<Candidate>> offers;
    for (int step = 0; step < steps && !live.empty(); ++step) {
        // Each beam's best continuations, the beams side by side.
        offers.resize(live.size());
        // Each call writes only to its own beam's row and offer list, so the calls share no
        // output.
        context.scorer.forEachSequence(int(live.size()), [&](int b) {
            const std::span<float> logits(rows.data() + std::size_t(b) * vocabulary, vocabulary);
            suppress(logits, step == 0);
            const double normaliser = logSumExp(logits);
            offers[std::size_t(b)].clear();
            // One more than the width, because at most one offer per beam can be endOfText; a
            // single beam can then still fill every live place.
            for (int token : bestTokens(logits, m_beamWidth + 1)) {
                const double logProbability = double(logits[std::size_t(token)]) - normaliser;
                offers[std::size_t(b)].push_back(
                    {live[std::size_t(b)].logProbabilitySum + logProbability, b, token, logProbability});
            }
        });
        std::vector<Candidate> candidates;
        for (const auto &offer : offers)
            candidates.insert(candidates.end(), offer.begin(), offer.end());
        // Offers were joined in beam order and the sort is stable, so ties resolve the same way on
        // each run.
        std::stable_sort(candidates.begin(), candidates.end(), rankedBefore);
        std::vector<Beam> next;
        // Filled in step with `next`: entry i names the old beam that new beam i extends and the
        // token it adds, so row i of the next scores belongs to live beam i.
        std::vector<int> sources, tokens;
        for (const Candidate &candidate : candidates) {
            // A copy, since several candidates may extend the same beam.
            Beam beam = live[std::size_t(candidate.source)];
            beam.logProbabilitySum = candidate.score;
            if (beam.tokens.empty())
                beam.firstTokenLogProbability = candidate.logProbability;
            if (candidate.token == m_config.endOfText) {
                beam.ended = true;
                if (int(finished.size()) < m_beamWidth)
                    finished.push_back(std::move(beam));
                // An ended beam takes no live place. With width 2 and ranked candidates A -1.0,
                // end -1.2, B -1.5, end -1.6, A and B stay live, the first end is set aside, and
                // the loop stops at B before reaching the second.
                continue;
            }
            beam.tokens.push_back(candidate.token);
            next.push_back(std::move(beam));
            sources.push_back(candidate.source);
            tokens.push_back(candidate.token);
            if (int(next.size()) == m_beamWidth)
                break;
        }
        live = std::move(next);
        if (int(finished.size()) >= m_beamWidth || live.empty())
            break;
        throwIfCancelled(context.cancelled);
        const Beam &best = live.front();
        // Each live beam has just gained a token, so the division is never by zero.
        if (report(context, result, best.tokens, best.logProbabilitySum / double(best.tokens.size()))) {
            stopped = true;
            break;
        }
        if (step + 1 < steps) {
            const auto scores = context.scorer.step(sources, tokens);
            rows.assign(scores.begin(), scores.end());
        }
    }
    // Too few ended (or stopped early): the best open beams compete too.
    for (Beam &beam : live)
        if (stopped || int(finished.size()) < m_beamWidth)
            finished.push_back(std::move(beam));
    // Divides by the text tokens alone, unlike averageLogProbability(), which counts the end token
    // too: an ended beam with sum -3.0 and 5 tokens scores -0.6 here but averages -0.5. The
    // minimum of 1 covers a beam without tokens.
    const auto score = [](const Beam &beam) {
        return beam.logProbabilitySum / double(std::max<std::size_t>(1, beam.tokens.size()));
    };
    const auto kept = std::max_element(finished.begin(), finished.end(),
                                       [&](const Beam &a, const Beam &b) { return score(a) < score(b); });
    // Happens when masking left no candidate at all; the attempt then carries only its no-speech
    // probability.
    if (kept == finished.end())
        return result;
    result.tokens = std::move(kept->tokens);
    result.logProbabilitySum = kept->logProbabilitySum;
    result.scoredTokens = int(result.tokens.size()) + (kept->ended ? 1 : 0);
    result.firstTokenLogProbability = kept->firstTokenLogProbability;
    return result;
}

void WindowDecoder::suppress(std::span<float> logits, bool firstToken) const
{
    constexpr float never = -std::numeric_limits<float>::infinity();
    // Relies on the special and timestamp tokens having ids above endOfText, which itself stays
    // allowed.
    std::fill(logits.begin() + m_config.endOfText + 1, logits.end(), never);
    for (int token : m_options.suppressTokens)
        if (token >= 0 && token < int(logits.size()))
            logits[std::size_t(token)] = never;
    if (firstToken && m_options.suppressBlank) {
        // Keeps the first step from ending the text at once or opening it with a lone space.
        logits[std::size_t(m_config.endOfText)] = never;
        if (m_blankToken >= 0)
            logits[std::size_t(m_blankToken)] = never;
    }
}

int WindowDecoder::pick(std::span<float> logits, float temperature, std::mt19937 &random) const
{
    if (temperature <= 0)
        return int(std::max_element(logits.begin(), logits.end()) - logits.begin());
    // At least one candidate and no more than the vocabulary holds, so the partial sort stays in
    // range.
    const int k = std::clamp(m_options.topK, 1, int(logits.size()));
    std::vector<int> candidates(logits.size());
    std::iota(candidates.begin(), candidates.end(), 0);
    std::partial_sort(candidates.begin(), candidates.begin() + k, candidates.end(),
                      [&](int a, int b) { return logits[std::size_t(a)] > logits[std::size_t(b)]; });
    std::vector<double> weights(static_cast<std::size_t>(k));
    // Subtracting the top score makes the largest weight exp(0) = 1, so the exponentials cannot
    // overflow. Logits 2 and 1 at temperature 0.5 give weights 1 and about 0.135, so the second is
    // drawn roughly 12% of the time; a masked token gets weight 0.
    const float top = logits[std::size_t(candidates[0])];
    for (int i = 0; i < k; ++i)
        weights[std::size_t(i)] = std::exp(double(logits[std::size_t(candidates[std::size_t(i)])] - top) / temperature);
    std::discrete_distribution<int> choose(weights.begin(), weights.end());
    return candidates[std::size_t(choose(random))];
}

bool WindowDecoder::isSilence(const Attempt &attempt) const
{
    // Both signs are required: a high no-speech probability alone does not discard a window whose
    // text was decoded with confidence.
    return attempt.noSpeechProbability > m_options.noSpeechThreshold
        && attempt.averageLogProbability() < m_options.logProbThreshold;
}

bool WindowDecoder::needsFallback(const Attempt &attempt) const
{
    // One failed check is enough. The first-token check catches a doubtful opening that a good
    // average over the remaining tokens would hide.
    return compressionRatio(attempt.tokens) > m_options.compressionRatioThreshold
        || attempt.averageLogProbability() < m_options.logProbThreshold
        || attempt.firstTokenLogProbability < m_options.firstTokenLogProbThreshold;
}

} // namespace quorvel
