#pragma once

#include <functional>
#include <span>

namespace quorvel {

// What the decoding loop asks of a model: feed tokens, get the scores
// (logits over the vocabulary) for the token that follows. It holds several
// sequences at once (the beams of a beam search) that share one prompt.
// The real one is WhisperDecoder; tests script one to drive fallbacks and
// early stops without a model.
class TokenScorer
{
public:
    virtual ~TokenScorer() = default;

    // Forgets every token fed so far and starts one sequence with `prompt`.
    // Returns the logits that follow each of the prompt's last `scored`
    // tokens, [scored, vocabulary] row-major, valid until the next call.
    virtual std::span<const float> start(std::span<const int> prompt, int scored) = 0;

    // Extends the sequences by one token each: sequence i becomes sequence
    // sources[i] of before followed by tokens[i] (a source may be taken by
    // several sequences, or by none). Returns the logits that follow,
    // [tokens.size(), vocabulary], valid until the next call.
    virtual std::span<const float> step(std::span<const int> sources, std::span<const int> tokens) = 0;

    // Calls work(i) for every i in [0, count), possibly on several threads
    // at once: how the decoding loop weighs the beams' scores side by side.
    virtual void forEachSequence(int count, const std::function<void(int index)> &work)
    {
        for (int index = 0; index < count; ++index)
            work(index);
    }
};

} // namespace quorvel
