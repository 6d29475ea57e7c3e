#include "TensorMath.h"

#include <cblas.h>

#include <cstddef>

#include <algorithm>
#include <cmath>

namespace quorvel::tensormath {

void linear(const float *x, int rows, const WhisperWeights::Linear &layer, float *y)
{
    for (int row = 0; row < rows; ++row)
        std::copy(layer.bias.begin(), layer.bias.end(), y + std::ptrdiff_t(row) * layer.outputs);
    if (rows == 1) {
        cblas_sgemv(CblasRowMajor, CblasTrans, layer.inputs, layer.outputs, 1.0f, layer.weight.data(),
                    layer.outputs, x, 1, 1.0f, y, 1);
        return;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, layer.outputs, layer.inputs, 1.0f, x,
                layer.inputs, layer.weight.data(), layer.outputs, 1.0f, y, layer.outputs);
}

#if defined(__x86_64__)
__attribute__((target_clones("arch=haswell", "default")))
#endif
void int8RowsTimesVector(const std::int8_t *w, int rows, int width, float scale, const float *x, float *y)
{
    for (int row = 0; row < rows; ++row) {
        const std::int8_t *weights = w + std::ptrdiff_t(row) * width;
        float sum = 0;
#pragma omp simd reduction(+ : sum)
        for (int i = 0; i < width; ++i)
            sum += float(weights[i]) * x[i];
        y[row] = sum * scale;
    }
}

void linear(const float *x, const WhisperWeights::QuantizedLinear &layer, float *y)
{
    int8RowsTimesVector(layer.weight.data(), layer.outputs, layer.inputs, layer.scale, x, y);
    add(y, layer.bias.data(), layer.outputs);
}

void layerNorm(const float *x, int rows, int width, const WhisperWeights::Norm &norm, float *y)
{
    constexpr float epsilon = 1e-5f;
    for (int row = 0; row < rows; ++row) {
        const float *in = x + std::ptrdiff_t(row) * width;
        float *out = y + std::ptrdiff_t(row) * width;
        double sum = 0;
        for (int i = 0; i < width; ++i)
            sum += in[i];
        const float mean = float(sum / width);
        double squares = 0;
        for (int i = 0; i < width; ++i)
            squares += double(in[i] - mean) * double(in[i] - mean);
        const float scale = 1.0f / std::sqrt(float(squares / width) + epsilon);
        for (int i = 0; i < width; ++i)
            out[i] = (in[i] - mean) * scale * norm.weight[size_t(i)] + norm.bias[size_t(i)];
    }
}

void gelu(float *x, long long count)
{
    constexpr float inverseSqrt2 = 0.70710678118654752f;
    for (long long i = 0; i < count; ++i)
        x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * inverseSqrt2));
}

void softmax(float *x, int count)
{
    const float top = *std::max_element(x, x + count);
    float sum = 0;
    for (int i = 0; i < count; ++i) {
        x[i] = std::exp(x[i] - top);
        sum += x[i];
    }
    const float inverse = 1.0f / sum;
    for (int i = 0; i < count; ++i)
        x[i] *= inverse;
}

void add(float *x, const float *y, long long count)
{
    for (long long i = 0; i < count; ++i)
        x[i] += y[i];
}

} // namespace quorvel::tensormath
