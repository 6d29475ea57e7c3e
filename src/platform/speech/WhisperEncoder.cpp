#include "WhisperEncoder.h"

#include "TensorMath.h"
#include "WorkerTeam.h"

#include <cblas.h>

#include <cmath>
#include <cstddef>

namespace quorvel {

namespace {

constexpr int attentionRowBlock = 100;
constexpr int feedForwardRowBlock = 64;

std::size_t at(std::ptrdiff_t row, int width)
{
    return std::size_t(row) * std::size_t(width);
}

// A kernel-3, padding-1 convolution over time as one matrix product:
// input [inputFrames, channels] (time-major), weight [outputs, channels, 3],
// output [outputFrames, outputs] with frame t reading input frames
// stride * t - 1 .. stride * t + 1.
void convolution(const float *input, int inputFrames, int channels, std::span<const float> weight,
                 std::span<const float> bias, int outputs, int stride, float *output, WorkerTeam &team)
{
    constexpr int blockFrames = 64;
    const int outputFrames = inputFrames / stride;
    const int columns = channels * 3;
    const int blocks = (outputFrames + blockFrames - 1) / blockFrames;
    team.run(blocks, [&](int block, int) {
        const int begin = block * blockFrames;
        const int end = std::min(outputFrames, begin + blockFrames);
        std::vector<float> unfolded(at(end - begin, columns));
        for (int t = begin; t < end; ++t) {
            float *row = unfolded.data() + at(t - begin, columns);
            for (int k = 0; k < 3; ++k) {
                const int source = stride * t + k - 1;
                for (int c = 0; c < channels; ++c)
                    row[c * 3 + k] = source < 0 || source >= inputFrames ? 0.0f : input[at(source, channels) + std::size_t(c)];
            }
        }
        float *out = output + at(begin, outputs);
        for (int t = 0; t < end - begin; ++t)
            std::copy(bias.begin(), bias.end(), out + at(t, outputs));
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, end - begin, outputs, columns, 1.0f, unfolded.data(),
                    columns, weight.data(), columns, 1.0f, out, outputs);
        tensormath::gelu(out, std::ptrdiff_t(end - begin) * outputs);
    });
}

} // namespace

WhisperEncoder::WhisperEncoder(const WhisperWeights &weights)
    : m_weights(weights)
    , m_config(weights.config)
{
}

std::vector<float> WhisperEncoder::convolutions(std::span<const float> features, WorkerTeam &team) const
{
    const int frames = m_config.melFrames();
    const int mels = m_config.melBins;
    const int width = m_config.modelWidth;
    std::vector<float> first(at(frames, width));
    {
        std::vector<float> timeMajor(at(frames, mels));
        for (int m = 0; m < mels; ++m)
            for (int t = 0; t < frames; ++t)
                timeMajor[at(t, mels) + std::size_t(m)] = features[at(m, frames) + std::size_t(t)];
        convolution(timeMajor.data(), frames, mels, m_weights.conv1Weight, m_weights.conv1Bias, width, 1,
                    first.data(), team);
    }
    std::vector<float> second(at(m_config.audioContext, width));
    convolution(first.data(), frames, width, m_weights.conv2Weight, m_weights.conv2Bias, width, 2, second.data(),
                team);
    tensormath::add(second.data(), m_weights.encoderPositions.data(), std::ptrdiff_t(second.size()));
    return second;
}

std::vector<float> WhisperEncoder::encode(std::span<const float> features, WorkerTeam &team) const
{
    std::vector<float> x = convolutions(features, team);
    for (const auto &layer : m_weights.encoderLayers)
        block(layer, x, team);
    const int width = m_config.modelWidth;
    team.split(m_config.audioContext, [&](int begin, int end, int) {
        tensormath::layerNorm(x.data() + at(begin, width), end - begin, width, m_weights.encoderNorm,
                              x.data() + at(begin, width));
    });
    return x;
}

void WhisperEncoder::block(const WhisperWeights::EncoderLayer &layer, std::vector<float> &x, WorkerTeam &team) const
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    std::vector<float> normed(x.size());
    std::vector<float> qkv(at(frames, 3 * width));
    team.split(frames, [&](int begin, int end, int) {
        tensormath::layerNorm(x.data() + at(begin, width), end - begin, width, layer.attentionNorm,
                              normed.data() + at(begin, width));
        tensormath::linear(normed.data() + at(begin, width), end - begin, layer.qkv, qkv.data() + at(begin, 3 * width));
    });
    std::vector<float> &attended = normed; // the normed input is no longer needed
    selfAttention(qkv.data(), attended.data(), team);
    team.split(frames, [&](int begin, int end, int) {
        std::vector<float> projected(at(end - begin, width));
        tensormath::linear(attended.data() + at(begin, width), end - begin, layer.attentionOut, projected.data());
        tensormath::add(x.data() + at(begin, width), projected.data(), std::ptrdiff_t(projected.size()));
        tensormath::layerNorm(x.data() + at(begin, width), end - begin, width, layer.mlpNorm,
                              normed.data() + at(begin, width));
    });
    feedForward(layer, normed.data(), x.data(), team);
}

void WhisperEncoder::selfAttention(const float *qkv, float *out, WorkerTeam &team) const
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    const int headWidth = m_config.headWidth();
    const int blocks = (frames + attentionRowBlock - 1) / attentionRowBlock;
    const float scale = 1.0f / std::sqrt(float(headWidth));
    std::vector<std::vector<float>> scores(std::size_t(team.size()));
    team.run(m_config.heads * blocks, [&](int part, int member) {
        const int head = part / blocks;
        const int begin = (part % blocks) * attentionRowBlock;
        const int rows = std::min(attentionRowBlock, frames - begin);
        std::vector<float> &s = scores[std::size_t(member)];
        s.resize(at(attentionRowBlock, frames));
        const float *q = qkv + at(begin, 3 * width) + std::size_t(head * headWidth);
        const float *k = qkv + std::size_t(width + head * headWidth);
        const float *v = qkv + std::size_t(2 * width + head * headWidth);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, frames, headWidth, scale, q, 3 * width, k,
                    3 * width, 0.0f, s.data(), frames);
        for (int r = 0; r < rows; ++r)
            tensormath::softmax(s.data() + at(r, frames), frames);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, headWidth, frames, 1.0f, s.data(), frames, v,
                    3 * width, 0.0f, out + at(begin, width) + std::size_t(head * headWidth), width);
    });
}

void WhisperEncoder::feedForward(const WhisperWeights::EncoderLayer &layer, const float *normed, float *x,
                                 WorkerTeam &team) const
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    const int hidden = layer.fc1.outputs;
    const int blocks = (frames + feedForwardRowBlock - 1) / feedForwardRowBlock;
    std::vector<std::vector<float>> scratch(std::size_t(team.size()));
    team.run(blocks, [&](int part, int member) {
        const int begin = part * feedForwardRowBlock;
        const int rows = std::min(feedForwardRowBlock, frames - begin);
        std::vector<float> &buffer = scratch[std::size_t(member)];
        buffer.resize(at(feedForwardRowBlock, hidden + width));
        float *inner = buffer.data();
        float *outer = buffer.data() + at(feedForwardRowBlock, hidden);
        tensormath::linear(normed + at(begin, width), rows, layer.fc1, inner);
        tensormath::gelu(inner, std::ptrdiff_t(rows) * hidden);
        tensormath::linear(inner, rows, layer.fc2, outer);
        tensormath::add(x + at(begin, width), outer, std::ptrdiff_t(rows) * width);
    });
}

} // namespace quorvel
