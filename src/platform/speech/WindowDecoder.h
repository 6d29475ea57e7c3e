#pragma once

#include "DecodingOptions.h"
#include "TranscriptionProgress.h"
#include "TranscriptionResult.h"
#include "WhisperConfig.h"

#include <atomic>
#include <optional>
#include <random>
#include <vector>

namespace quorvel {

class TokenScorer;
class Tokenizer;

// Decodes one audio window into text with temperature fallback.
//
// Each attempt starts from <|startoftranscript|><|notimestamps|> (the
// no-speech probability is read from the scores after the first of them),
// then picks tokens until end of text or the sample length: the most likely
// token at temperature 0, else one sampled from the top-K at that
// temperature. Special and timestamp tokens are never picked. After every
// token the progress callback hears the text so far; its Stop ends the
// attempt early. An attempt is retried at the next temperature when its
// tokens compress too well, its average log-probability is too low or its
// first token is too improbable, unless the window is silence (high
// no-speech probability together with a low average log-probability),
// which yields no result at all. The last attempt is kept when every
// temperature was tried.
class WindowDecoder
{
public:
    WindowDecoder(const Tokenizer &tokenizer, const WhisperConfig &config, const DecodingOptions &options);

    // Throws AppError when `cancelled` becomes true while decoding.
    std::optional<TranscriptionResult> decode(TokenScorer &scorer, int windowId, const ProgressCallback &progress,
                                              const std::atomic_bool *cancelled) const;

private:
    struct Attempt
    {
        std::vector<int> tokens;
        double logProbabilitySum = 0;
        int scoredTokens = 0; // tokens plus a final end of text
        double firstTokenLogProbability = 0;
        double noSpeechProbability = 0;
        double averageLogProbability() const;
    };

    Attempt attempt(TokenScorer &scorer, float temperature, int windowId, int fallbacks, const ProgressCallback &progress,
                    const std::atomic_bool *cancelled, std::mt19937 &random) const;
    int pick(std::vector<float> &logits, float temperature, std::mt19937 &random) const;
    void suppress(std::vector<float> &logits, bool firstToken) const;
    bool isSilence(const Attempt &attempt) const;
    bool needsFallback(const Attempt &attempt) const;

    const Tokenizer &m_tokenizer;
    WhisperConfig m_config;
    DecodingOptions m_options;
    int m_blankToken = -1;
};

} // namespace quorvel
