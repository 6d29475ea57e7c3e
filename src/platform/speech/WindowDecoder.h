#pragma once

#include "DecodingOptions.h"
#include "TranscriptionProgress.h"
#include "TranscriptionResult.h"
#include "WhisperConfig.h"

#include <atomic>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace quorvel {

class TokenScorer;
class Tokenizer;

// Decodes one audio window into text with temperature fallback.
//
// Each attempt starts from <|startoftranscript|><|notimestamps|>, after the
// previous window's text as <|startofprev|> context when there is one (so
// that a sentence cut by a window join reads on); the no-speech probability
// is read from the scores after the start token. At temperature 0 it runs
// a beam search (Whisper's: each beam offers its best tokens, the best
// continuations stay beams, those ending the text are set aside until as
// many as the beam width are done, and the kept one has the best sum of
// log-probabilities divided by its length); with a beam width of 1 it picks
// the most likely token. At higher temperatures it samples from the top-K.
// Special and timestamp tokens are never picked. After every token the
// progress callback hears the best text so far; its Stop ends the attempt
// early. An attempt is retried at the next temperature when its tokens
// compress too well, its average log-probability is too low or its first
// token is too improbable, unless the window is silence (high no-speech
// probability together with a low average log-probability), which yields no
// result at all. When every temperature fails, the likeliest attempt that
// does not repeat itself is kept; the kept text is reported once more when
// it is not the last one reported.
class WindowDecoder
{
public:
    WindowDecoder(const Tokenizer &tokenizer, const WhisperConfig &config, const DecodingOptions &options,
                  int beamWidth);

    // Throws AppError when `cancelled` becomes true while decoding.
    std::optional<TranscriptionResult> decode(TokenScorer &scorer, int windowId, std::span<const int> previousText,
                                              const ProgressCallback &progress,
                                              const std::atomic_bool *cancelled) const;

private:
    struct Attempt
    {
        std::vector<int> tokens;
        double logProbabilitySum = 0;
        int scoredTokens = 0; // tokens plus a final end of text
        double firstTokenLogProbability = 0;
        double noSpeechProbability = 0;
        float temperature = 0;
        std::vector<int> lastReported;
        double averageLogProbability() const;
    };
    struct Context
    {
        TokenScorer &scorer;
        int windowId;
        int fallbacks;
        const ProgressCallback &progress;
        const std::atomic_bool *cancelled;
    };

    std::vector<int> prompt(std::span<const int> previousText) const;
    std::vector<float> begin(const Context &context, std::span<const int> prompt, Attempt &attempt) const;
    Attempt sample(const Context &context, std::span<const int> prompt, float temperature, std::mt19937 &random) const;
    Attempt beamSearch(const Context &context, std::span<const int> prompt) const;
    bool report(const Context &context, Attempt &attempt, std::span<const int> tokens,
                double averageLogProbability) const;
    int limit(std::size_t promptLength) const;
    int pick(std::span<float> logits, float temperature, std::mt19937 &random) const;
    void suppress(std::span<float> logits, bool firstToken) const;
    bool isSilence(const Attempt &attempt) const;
    bool needsFallback(const Attempt &attempt) const;
    bool isLikelier(const Attempt &candidate, const Attempt &best) const;

    const Tokenizer &m_tokenizer;
    WhisperConfig m_config;
    DecodingOptions m_options;
    int m_beamWidth;
    int m_blankToken = -1;
};

} // namespace quorvel
