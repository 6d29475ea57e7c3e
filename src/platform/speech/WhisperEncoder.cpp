/*
 * Turns one window of mel features into encoded audio frames, one row of `modelWidth` floats per
 * frame. The features become time-major, pass through two convolutions and gain their positions;
 * every transformer block then updates `workspace.x` in place before the final norm. All changing
 * state sits in the caller's workspace, so a workspace can serve only one encode at a time.
 * `normed` and `qkv` change meaning from step to step, which makes the order of the steps part of
 * the design.
 */
#include "WhisperEncoder.h"

#include "RowOffset.h"

#include "TensorMath.h"
#include "WorkerTeam.h"

#include <cblas.h>

#include <cmath>
#include <cstddef>

namespace quorvel {

namespace {

constexpr int convolutionRowBlock = 64;
// With 1500 frames this gives 15 blocks per head, each needing scores of 100 x 1500 floats.
constexpr int attentionRowBlock = 100;
constexpr int feedForwardRowBlock = 64; // also the block of the attention's projections

// A kernel-3, padding-1 convolution over time followed by GELU, as one
// matrix product per block of output frames: input [inputFrames, channels]
// (time-major), weight [outputs, channels, 3], output [outputFrames,
// outputs]; output frame t reads input frames stride * t - 1 .. stride * t + 1.
void convolution(const float *input, int inputFrames, int channels, std::span<const float> weight,
                 std::span<const float> bias, int outputs, int stride, float *output, WorkerTeam &team,
                 WhisperEncoder::Workspace &workspace)
{
    const int outputFrames = inputFrames / stride;
    const int columns = channels * 3;
    team.inBlocks(outputFrames, convolutionRowBlock, [&](int begin, int end, int member) {
        // Sized for a full block even when the last one is shorter, so one buffer fits every call
        // with these dimensions.
        float *unfolded = workspace.member(member, rowOffset(convolutionRowBlock, columns)).data();
        for (int t = begin; t < end; ++t) {
            float *row = unfolded + rowOffset(t - begin, columns);
            for (int k = 0; k < 3; ++k) {
                // With stride 2, frame 0 reads inputs -1, 0 and 1, and frame 1 reads 1, 2 and 3.
                // Positions outside the input count as zeros, which is the padding.
                const int source = stride * t + k - 1;
                // The three time steps of a channel lie side by side, matching the weight's
                // [channels, 3] order, so one flat row times one flat weight row is the whole
                // convolution sum.
                for (int c = 0; c < channels; ++c)
                    row[c * 3 + k] = source < 0 || source >= inputFrames
                        ? 0.0f
                        : input[rowOffset(source, channels) + std::size_t(c)];
            }
        }
        float *out = output + rowOffset(begin, outputs);
        // The bias goes in first because the product below has a beta of 1 and adds to what `out`
        // already holds.
        for (int t = 0; t < end - begin; ++t)
            std::copy(bias.begin(), bias.end(), out + rowOffset(t, outputs));
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, end - begin, outputs, columns, 1.0f, unfolded, columns,
                    weight.data(), columns, 1.0f, out, outputs);
        tensormath::gelu(out, std::ptrdiff_t(end - begin) * outputs);
    });
}

} // namespace

// Buffers only grow and keep old contents, so callers must overwrite what they read. Members may
// call this at the same time because each touches its own entry and the outer vector stays put.
std::vector<float> &WhisperEncoder::Workspace::member(int index, std::size_t size)
{
    std::vector<float> &buffer = m_members[std::size_t(index)];
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer;
}

// Must run before the team starts: growing the outer vector moves its entries, and `member` does
// not check the index.
void WhisperEncoder::Workspace::prepare(int members)
{
    if (int(m_members.size()) < members)
        m_members.resize(std::size_t(members));
}

// The weights are held by reference and must outlive the encoder.
WhisperEncoder::WhisperEncoder(const WhisperWeights &weights)
    : m_weights(weights)
    , m_config(weights.config)
{
}

// The result is a reference to `workspace.x`, so the next encode with the same workspace
// overwrites it.
const std::vector<float> &WhisperEncoder::encode(std::span<const float> features, WorkerTeam &team,
                                                 Workspace &workspace) const
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    workspace.prepare(team.size());
    // Exactly this size, not just at least: adding the positions later takes its length from
    // `x.size()`.
    workspace.x.resize(rowOffset(frames, width));
    workspace.normed.resize(rowOffset(frames, width));
    workspace.qkv.resize(rowOffset(frames, 3 * width));
    convolutions(features, team, workspace);
    for (const auto &layer : m_weights.encoderLayers)
        block(layer, team, workspace);
    float *x = workspace.x.data();
    team.split(frames, [&](int begin, int end, int) {
        tensormath::layerNorm(x + rowOffset(begin, width), end - begin, width, m_weights.encoderNorm,
                              x + rowOffset(begin, width));
    });
    return workspace.x;
}

void WhisperEncoder::convolutions(std::span<const float> features, WorkerTeam &team, Workspace &workspace) const
{
    const int frames = m_config.melFrames();
    const int mels = m_config.melBins;
    const int width = m_config.modelWidth;
    // The blocks' buffers are free until the first block: the time-major
    // features go into `normed` and the first convolution's output into `qkv`.
    float *timeMajor = workspace.normed.data();
    float *first = workspace.qkv.data();
    // The convolution gathers all channels of a frame together, so the features are turned from
    // one row per mel bin to one row per frame.
    for (int m = 0; m < mels; ++m)
        for (int t = 0; t < frames; ++t)
            timeMajor[rowOffset(t, mels) + std::size_t(m)] = features[rowOffset(m, frames) + std::size_t(t)];
    convolution(timeMajor, frames, mels, m_weights.conv1Weight, m_weights.conv1Bias, width, 1, first, team, workspace);
    // Reads from `qkv` and writes to `x`, so input and output never overlap; stride 2 turns 3000
    // frames into 1500.
    convolution(first, frames, width, m_weights.conv2Weight, m_weights.conv2Bias, width, 2, workspace.x.data(), team,
                workspace);
    tensormath::add(workspace.x.data(), m_weights.encoderPositions.data(), std::ptrdiff_t(workspace.x.size()));
}

// Computes x += attention(norm(x)), then x += mlp(norm(x)). The first pass must cover all rows
// before attention starts, since each query looks at the keys of every frame.
void WhisperEncoder::block(const WhisperWeights::EncoderLayer &layer, WorkerTeam &team, Workspace &workspace) const
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    float *x = workspace.x.data();
    float *normed = workspace.normed.data();
    team.inBlocks(frames, feedForwardRowBlock, [&](int begin, int end, int) {
        tensormath::layerNorm(x + rowOffset(begin, width), end - begin, width, layer.attentionNorm,
                              normed + rowOffset(begin, width));
        tensormath::linear(normed + rowOffset(begin, width), end - begin, layer.qkv,
                           workspace.qkv.data() + rowOffset(begin, 3 * width));
    });
    selfAttention(team, workspace); // leaves the attention output in `normed`
    team.inBlocks(frames, feedForwardRowBlock, [&](int begin, int end, int member) {
        const int rows = end - begin;
        float *projected = workspace.member(member, rowOffset(feedForwardRowBlock, width)).data();
        tensormath::linear(normed + rowOffset(begin, width), rows, layer.attentionOut, projected);
        // The residual must be added before the next norm, which reads the updated rows of `x`.
        tensormath::add(x + rowOffset(begin, width), projected, std::ptrdiff_t(rows) * width);
        tensormath::layerNorm(x + rowOffset(begin, width), rows, width, layer.mlpNorm,
                              normed + rowOffset(begin, width));
    });
    feedForward(layer, team, workspace);
}

// Each part is one head and one block of query rows, computed against the keys and values of all
// frames.
void WhisperEncoder::selfAttention(WorkerTeam &team, Workspace &workspace) const
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    const int headWidth = m_config.headWidth();
    // Rounded up, so a remainder gets a shorter block of its own.
    const int blocks = (frames + attentionRowBlock - 1) / attentionRowBlock;
    const float scale = 1.0f / std::sqrt(float(headWidth));
    const float *qkv = workspace.qkv.data();
    float *out = workspace.normed.data();
    team.run(m_config.heads * blocks, [&](int part, int member) {
        // With 15 blocks per head, part 17 is head 1, block 2, starting at row 200.
        const int head = part / blocks;
        const int begin = (part % blocks) * attentionRowBlock;
        const int rows = std::min(attentionRowBlock, frames - begin);
        float *scores = workspace.member(member, rowOffset(attentionRowBlock, frames)).data();
        // Each `qkv` row holds query, key and value in turn. With width 512 and head width 64,
        // head 2 starts at columns 128, 640 and 1152; the row stride of 3 * width steps over the
        // rest.
        const float *q = qkv + rowOffset(begin, 3 * width) + std::size_t(head * headWidth);
        const float *k = qkv + std::size_t(width + head * headWidth);
        const float *v = qkv + std::size_t(2 * width + head * headWidth);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, frames, headWidth, scale, q, 3 * width, k, 3 * width,
                    0.0f, scores, frames);
        for (int r = 0; r < rows; ++r)
            tensormath::softmax(scores + rowOffset(r, frames), frames);
        // Each part writes only its own rows and its head's columns, so parts need no locking.
        // Overwriting `normed` is fine here because `qkv` already holds all that was derived from
        // it.
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, headWidth, frames, 1.0f, scores, frames, v,
                    3 * width, 0.0f, out + rowOffset(begin, width) + std::size_t(head * headWidth), width);
    });
}

void WhisperEncoder::feedForward(const WhisperWeights::EncoderLayer &layer, WorkerTeam &team,
                                 Workspace &workspace) const
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    const int hidden = layer.fc1.outputs;
    team.inBlocks(frames, feedForwardRowBlock, [&](int begin, int end, int member) {
        const int rows = end - begin;
        // One request covers both areas, because a second call for the same member would return
        // the same buffer. The hidden activations come first, the projected output after them.
        float *inner = workspace.member(member, rowOffset(feedForwardRowBlock, hidden + width)).data();
        float *outer = inner + rowOffset(feedForwardRowBlock, hidden);
        tensormath::linear(workspace.normed.data() + rowOffset(begin, width), rows, layer.fc1, inner);
        tensormath::gelu(inner, std::ptrdiff_t(rows) * hidden);
        tensormath::linear(inner, rows, layer.fc2, outer);
        tensormath::add(workspace.x.data() + rowOffset(begin, width), outer, std::ptrdiff_t(rows) * width);
    });
}

} // namespace quorvel
