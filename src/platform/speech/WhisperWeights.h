#pragma once

#include "WhisperConfig.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

class WhisperModelFile;

// Views of a model file's tensors, checked once against the configuration
// so that the forward pass never meets a wrong size. Linear weights are
// [inputs, outputs] row-major (y = x W + b). Decoder weights that multiply
// one token at a time are int8 [outputs, inputs] times one scale.
struct WhisperWeights
{
    using Floats = std::span<const float>;

    struct Norm
    {
        Floats weight, bias;
    };
    struct Linear
    {
        Floats weight, bias;
        int inputs = 0, outputs = 0;
    };
    struct QuantizedLinear
    {
        std::span<const std::int8_t> weight; // [outputs, inputs]
        float scale = 0;
        Floats bias;
        int inputs = 0, outputs = 0;
    };
    struct EncoderLayer
    {
        Norm attentionNorm;
        Linear qkv, attentionOut;
        Norm mlpNorm;
        Linear fc1, fc2;
    };
    struct DecoderLayer
    {
        Norm attentionNorm;
        QuantizedLinear qkv, attentionOut;
        Norm crossNorm;
        QuantizedLinear crossQuery;
        Linear crossKey, crossValue; // applied to all encoder frames at once
        QuantizedLinear crossOut;
        Norm mlpNorm;
        QuantizedLinear fc1, fc2;
    };

    static WhisperWeights bind(const WhisperModelFile &file);

    WhisperConfig config;
    Floats window, melFilters;                             // [fftSize], [melBins, fftSize / 2 + 1]
    Floats conv1Weight, conv1Bias, conv2Weight, conv2Bias; // [out, in, 3]
    Floats encoderPositions;
    std::vector<EncoderLayer> encoderLayers;
    Norm encoderNorm;
    Floats tokenEmbedding, decoderPositions;
    std::vector<DecoderLayer> decoderLayers;
    Norm decoderNorm;
    std::span<const std::int8_t> logitsWeight;
    float logitsScale = 0;
};

} // namespace quorvel
