#pragma once

#include <span>

namespace quorvel {

// What the decoding loop asks of a model: feed one token, get the scores
// (logits over the vocabulary) for the token that follows. The real one is
// WhisperDecoder; tests script one to drive fallbacks and early stops
// without a model.
class TokenScorer
{
public:
    virtual ~TokenScorer() = default;

    // Forgets every token fed so far (a new decoding attempt of the same audio).
    virtual void reset() = 0;

    // Feeds `token`; the returned logits stay valid until the next call.
    virtual std::span<const float> next(int token) = 0;
};

} // namespace quorvel
