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
    // Buffers reused from window to window by one worker, so that encoding
    // allocates nothing once they have grown to size.
    class Workspace
    {
    public:
        std::vector<float> x, normed, qkv;
        // One scratch buffer per team member, at least `size` floats.
        std::vector<float> &member(int index, std::size_t size);
        void prepare(int members);

    private:
        std::vector<std::vector<float>> m_members;
    };

    explicit WhisperEncoder(const WhisperWeights &weights);

    // Encodes features [melBins, melFrames] into workspace.x [audioContext, modelWidth].
    const std::vector<float> &encode(std::span<const float> features, WorkerTeam &team, Workspace &workspace) const;

private:
    void convolutions(std::span<const float> features, WorkerTeam &team, Workspace &workspace) const;
    void block(const WhisperWeights::EncoderLayer &layer, WorkerTeam &team, Workspace &workspace) const;
    void selfAttention(WorkerTeam &team, Workspace &workspace) const;
    void feedForward(const WhisperWeights::EncoderLayer &layer, WorkerTeam &team, Workspace &workspace) const;

    const WhisperWeights &m_weights;
    WhisperConfig m_config;
};

} // namespace quorvel
