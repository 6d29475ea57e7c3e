#pragma once

#include "TensorMath.h"
#include "TokenScorer.h"
#include "WhisperWeights.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace quorvel {

class WorkerTeam;

// The text decoder for one audio window. Cross-attention keys and values
// are computed once from the encoder output. The prompt is run as one batch
// of rows; after it, every step feeds one token to each of up to
// `maxSequences` sequences (the beams) as one batch, so that each layer is
// one int8 matrix-matrix product split over the worker team. Self-attention
// keys and values are cached: the prompt's once for all sequences, the
// generated tokens' per sequence.
class WhisperDecoder : public TokenScorer
{
public:
    WhisperDecoder(const WhisperWeights &weights, WorkerTeam &team, int maxSequences);

    // Binds the decoder to an encoded window [audioContext, modelWidth].
    void setAudio(std::span<const float> encoded);

    std::span<const float> start(std::span<const int> prompt, int scored) override;
    std::span<const float> step(std::span<const int> sources, std::span<const int> tokens) override;
    void forEachSequence(int count, const std::function<void(int index)> &work) override;

private:
    // Self-attention keys then values of every layer, [layers][2][textContext][width].
    using Cache = std::unique_ptr<float[]>;

    float *keys(const Cache &cache, int layer) const;
    float *values(const Cache &cache, int layer) const;
    void reorder(std::span<const int> sources);
    // Runs rows whose tokens are in m_tokens; row r belongs to sequence
    // m_rowSequence[r] (-1: the prompt) and attends to the prompt's first
    // m_rowPrompt[r] positions and, for a sequence, its generated ones.
    std::span<const float> forward(int scoredRows);
    void layer(int index, int rows);
    void share(int count, long long workPerItem, const std::function<void(int begin, int end, int member)> &range);
    void project(const float *x, int rows, const WhisperWeights::QuantizedLinear &layer, float *y, bool gelu);
    void selfAttention(int layer, int rows);
    void crossAttention(int layer, int rows);
    Cache newCache() const;
    Cache spareCache();

    const WhisperWeights &m_weights;
    WhisperConfig m_config;
    WorkerTeam &m_team;
    int m_maxSequences;
    // Per layer: keys transposed, [width, audioContext]; values [audioContext, width].
    std::vector<std::vector<float>> m_crossKeys, m_crossValues;
    Cache m_prompt;
    int m_promptLength = 0;
    std::vector<Cache> m_sequences, m_spare;
    int m_generated = 0; // tokens fed to every sequence after the prompt

    std::vector<int> m_tokens, m_rowSequence, m_rowPosition;
    std::vector<float> m_x, m_normed, m_qkv, m_attended, m_projected, m_hidden, m_logits;
    std::vector<std::vector<float>> m_scores; // per team member
    tensormath::QuantizedRows m_quantized;
};

} // namespace quorvel
