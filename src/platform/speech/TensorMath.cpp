#include "TensorMath.h"

#include <cblas.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstddef>

#include <algorithm>
#include <cmath>

namespace quorvel::tensormath {

void linear(const float *x, int rows, const WhisperWeights::Linear &layer, float *y)
{
    for (int row = 0; row < rows; ++row)
        std::copy(layer.bias.begin(), layer.bias.end(), y + std::ptrdiff_t(row) * layer.outputs);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, layer.outputs, layer.inputs, 1.0f, x,
                layer.inputs, layer.weight.data(), layer.outputs, 1.0f, y, layer.outputs);
}

namespace {

void int8RowsPortable(const std::int8_t *w, int rows, int width, float scale, const float *x, float *y)
{
    for (int row = 0; row < rows; ++row) {
        const std::int8_t *weights = w + std::ptrdiff_t(row) * width;
        float sum = 0;
        for (int i = 0; i < width; ++i)
            sum += float(weights[i]) * x[i];
        y[row] = sum * scale;
    }
}

#if defined(__x86_64__)
constexpr int maxAvx2Width = 4096;

// x is quantized to 15-bit integers with its own scale (relative error
// below 1e-4 of its largest value, far under the weights' own int8 step),
// then each row is 16 int8 x int16 products per instruction (vpmaddwd).
// Sums stay far inside int32: width / 16 * 2 * 128 * 16383 < 2^31 for any
// width up to maxAvx2Width.
__attribute__((target("avx2"))) void int8RowsAvx2(const std::int8_t *w, int rows, int width, float scale,
                                                   const float *x, float *y)
{
    alignas(32) std::int16_t quantized[maxAvx2Width];
    float top = 0;
    for (int i = 0; i < width; ++i)
        top = std::max(top, std::fabs(x[i]));
    const float step = top > 0 ? top / 16383.0f : 1.0f;
    for (int i = 0; i < width; ++i)
        quantized[i] = std::int16_t(std::lrint(x[i] / step));
    const float factor = scale * step;
    for (int row = 0; row < rows; ++row) {
        const std::int8_t *weights = w + std::ptrdiff_t(row) * width;
        __m256i sum = _mm256_setzero_si256();
        for (int i = 0; i < width; i += 16) {
            const __m256i wide = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + i)));
            const __m256i values = _mm256_load_si256(reinterpret_cast<const __m256i *>(quantized + i));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(wide, values));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        half = _mm_hadd_epi32(half, half);
        half = _mm_hadd_epi32(half, half);
        y[row] = float(_mm_cvtsi128_si32(half)) * factor;
    }
}
#endif

} // namespace

void int8RowsTimesVector(const std::int8_t *w, int rows, int width, float scale, const float *x, float *y)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && width % 16 == 0 && width <= maxAvx2Width) {
        int8RowsAvx2(w, rows, width, scale, x, y);
        return;
    }
#endif
    int8RowsPortable(w, rows, width, scale, x, y);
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
