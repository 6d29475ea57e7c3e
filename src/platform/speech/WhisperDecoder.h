#pragma once

#include "TokenScorer.h"
#include "WhisperWeights.h"

#include <span>
#include <vector>

namespace quorvel {

class WorkerTeam;

// The text decoder for one audio window, one token at a time. Cross-
// attention keys and values are computed once from the encoder output; the
// self-attention keys and values of earlier tokens are kept in a cache that
// grows by one row per token, so each step costs one row of work per layer.
// All buffers are allocated up front: a step allocates nothing.
class WhisperDecoder : public TokenScorer
{
public:
    WhisperDecoder(const WhisperWeights &weights, WorkerTeam &team);

    // Binds the decoder to an encoded window [audioContext, modelWidth] and resets it.
    void setAudio(std::span<const float> encoded);

    void reset() override;
    std::span<const float> next(int token) override;

private:
    struct LayerCache
    {
        std::vector<float> crossKeys, crossValues; // [audioContext, width]
        std::vector<float> keys, values;           // [textContext, width]
    };

    void layerStep(const WhisperWeights::DecoderLayer &layer, LayerCache &cache);
    void attend(const float *query, const float *keys, const float *values, int length, float *out);
    void computeLogits();

    const WhisperWeights &m_weights;
    WhisperConfig m_config;
    WorkerTeam &m_team;
    std::vector<LayerCache> m_layers;
    int m_length = 0;
    std::vector<float> m_x, m_normed, m_qkv, m_attended, m_projected, m_hidden, m_scores, m_logits;
};

} // namespace quorvel
