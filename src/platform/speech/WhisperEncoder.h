#pragma once

#include "WhisperWeights.h"

#include <span>
#include <vector>

namespace quorvel {

class WorkerTeam;

// The audio encoder: two convolutions with GELU (the second halves the
// frame rate), learned positions, pre-norm transformer blocks and a final
// layer norm. Every matrix product is a batched sgemm over all 1500 frames,
// split by rows over the worker team; attention runs per head and row block
// so that no full 1500 x 1500 score matrix is ever held.
class WhisperEncoder
{
public:
    explicit WhisperEncoder(const WhisperWeights &weights);

    // Encodes features [melBins, melFrames] into [audioContext, modelWidth].
    std::vector<float> encode(std::span<const float> features, WorkerTeam &team) const;

private:
    std::vector<float> convolutions(std::span<const float> features, WorkerTeam &team) const;
    void block(const WhisperWeights::EncoderLayer &layer, std::vector<float> &x, WorkerTeam &team) const;
    void selfAttention(const float *qkv, float *out, WorkerTeam &team) const;
    void feedForward(const WhisperWeights::EncoderLayer &layer, const float *normed, float *x, WorkerTeam &team) const;

    const WhisperWeights &m_weights;
    WhisperConfig m_config;
};

} // namespace quorvel
