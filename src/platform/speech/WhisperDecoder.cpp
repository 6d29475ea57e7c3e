#include "WhisperDecoder.h"

#include "TensorMath.h"
#include "WorkerTeam.h"
#include "platform/system/AppError.h"

#include <cblas.h>

#include <cmath>
#include <cstddef>

namespace quorvel {

WhisperDecoder::WhisperDecoder(const WhisperWeights &weights, WorkerTeam &team)
    : m_weights(weights)
    , m_config(weights.config)
    , m_team(team)
    , m_layers(std::size_t(weights.config.decoderLayers))
{
    const auto width = std::size_t(m_config.modelWidth);
    for (auto &cache : m_layers) {
        cache.crossKeys.resize(std::size_t(m_config.audioContext) * width);
        cache.crossValues.resize(std::size_t(m_config.audioContext) * width);
        cache.keys.resize(std::size_t(m_config.textContext) * width);
        cache.values.resize(std::size_t(m_config.textContext) * width);
    }
    m_x.resize(width);
    m_normed.resize(width);
    m_qkv.resize(3 * width);
    m_attended.resize(width);
    m_projected.resize(width);
    m_hidden.resize(4 * width);
    m_scores.resize(std::size_t(std::max(m_config.audioContext, m_config.textContext)));
    m_logits.resize(std::size_t(m_config.vocabularySize));
}

void WhisperDecoder::setAudio(std::span<const float> encoded)
{
    const int frames = m_config.audioContext;
    const int width = m_config.modelWidth;
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        const auto &layer = m_weights.decoderLayers[i];
        auto &cache = m_layers[i];
        m_team.split(frames, [&](int begin, int end, int) {
            const float *input = encoded.data() + std::size_t(begin) * std::size_t(width);
            tensormath::linear(input, end - begin, layer.crossKey, cache.crossKeys.data() + std::size_t(begin) * std::size_t(width));
            tensormath::linear(input, end - begin, layer.crossValue,
                               cache.crossValues.data() + std::size_t(begin) * std::size_t(width));
        });
    }
    reset();
}

void WhisperDecoder::reset()
{
    m_length = 0;
}

std::span<const float> WhisperDecoder::next(int token)
{
    if (m_length >= m_config.textContext)
        throw AppError(QStringLiteral("SpeechEngine"), -1, QStringLiteral("The decoder's context is full"));
    if (token < 0 || token >= m_config.vocabularySize)
        throw AppError(QStringLiteral("SpeechEngine"), -1, QStringLiteral("Token %1 is outside the vocabulary").arg(token));
    const auto width = std::size_t(m_config.modelWidth);
    const float *embedding = m_weights.tokenEmbedding.data() + std::size_t(token) * width;
    const float *position = m_weights.decoderPositions.data() + std::size_t(m_length) * width;
    for (std::size_t i = 0; i < width; ++i)
        m_x[i] = embedding[i] + position[i];
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        layerStep(m_weights.decoderLayers[i], m_layers[i]);
    ++m_length;
    tensormath::layerNorm(m_x.data(), 1, int(width), m_weights.decoderNorm, m_normed.data());
    computeLogits();
    return m_logits;
}

void WhisperDecoder::layerStep(const WhisperWeights::DecoderLayer &layer, LayerCache &cache)
{
    const int width = m_config.modelWidth;
    const auto row = std::size_t(m_length) * std::size_t(width);

    tensormath::layerNorm(m_x.data(), 1, width, layer.attentionNorm, m_normed.data());
    tensormath::linear(m_normed.data(), layer.qkv, m_qkv.data());
    std::copy_n(m_qkv.data() + width, width, cache.keys.data() + row);
    std::copy_n(m_qkv.data() + 2 * width, width, cache.values.data() + row);
    attend(m_qkv.data(), cache.keys.data(), cache.values.data(), m_length + 1, m_attended.data());
    tensormath::linear(m_attended.data(), layer.attentionOut, m_projected.data());
    tensormath::add(m_x.data(), m_projected.data(), width);

    tensormath::layerNorm(m_x.data(), 1, width, layer.crossNorm, m_normed.data());
    tensormath::linear(m_normed.data(), layer.crossQuery, m_qkv.data());
    attend(m_qkv.data(), cache.crossKeys.data(), cache.crossValues.data(), m_config.audioContext, m_attended.data());
    tensormath::linear(m_attended.data(), layer.crossOut, m_projected.data());
    tensormath::add(m_x.data(), m_projected.data(), width);

    tensormath::layerNorm(m_x.data(), 1, width, layer.mlpNorm, m_normed.data());
    tensormath::linear(m_normed.data(), layer.fc1, m_hidden.data());
    tensormath::gelu(m_hidden.data(), std::ptrdiff_t(m_hidden.size()));
    tensormath::linear(m_hidden.data(), layer.fc2, m_projected.data());
    tensormath::add(m_x.data(), m_projected.data(), width);
}

// One query row against `length` key/value rows, head by head.
void WhisperDecoder::attend(const float *query, const float *keys, const float *values, int length, float *out)
{
    const int width = m_config.modelWidth;
    const int headWidth = m_config.headWidth();
    const float scale = 1.0f / std::sqrt(float(headWidth));
    for (int head = 0; head < m_config.heads; ++head) {
        const std::size_t offset = std::size_t(head * headWidth);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, length, headWidth, scale, keys + offset, width, query + offset, 1,
                    0.0f, m_scores.data(), 1);
        tensormath::softmax(m_scores.data(), length);
        cblas_sgemv(CblasRowMajor, CblasTrans, length, headWidth, 1.0f, values + offset, width, m_scores.data(), 1,
                    0.0f, out + offset, 1);
    }
}

void WhisperDecoder::computeLogits()
{
    const int width = m_config.modelWidth;
    m_team.split(m_config.vocabularySize, [&](int begin, int end, int) {
        tensormath::int8RowsTimesVector(m_weights.logitsWeight.data() + std::size_t(begin) * std::size_t(width),
                                        end - begin, width, m_weights.logitsScale, m_normed.data(),
                                        m_logits.data() + begin);
    });
}

} // namespace quorvel
