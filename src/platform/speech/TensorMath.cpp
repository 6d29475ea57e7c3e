/*
 * Does the arithmetic on row-major float matrices: affine layers through BLAS, products with int8
 * weights, layer norm, GELU and softmax. The int8 path takes two steps: QuantizedRows::assign()
 * turns each activation row into 16-bit integers with a step of its own, then int8Product() picks
 * a kernel by processor and row width, sums in integers and scales back to floats. Softmax and
 * log-sum-exp share exponentials(), which also has a vector and a portable form. Callers provide
 * the output buffers, and the processor checks are the one thing kept between calls.
 */
#include "TensorMath.h"

#include <cblas.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstddef>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quorvel::tensormath {

void linear(const float *x, int rows, const WhisperWeights::Linear &layer, float *y)
{
    // sgemm runs with a beta of 1, so it adds the product to what y holds; each output row
    // therefore starts as a copy of the bias, which must have layer.outputs values. The weights
    // are stored inputs by outputs here, the transpose of the layout int8Product() reads.
    for (int row = 0; row < rows; ++row)
        std::copy(layer.bias.begin(), layer.bias.end(), y + std::ptrdiff_t(row) * layer.outputs);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, layer.outputs, layer.inputs, 1.0f, x, layer.inputs,
                layer.weight.data(), layer.outputs, 1.0f, y, layer.outputs);
}

void QuantizedRows::assign(const float *x, int rowCount, int columns)
{
    rows = rowCount;
    width = columns;
    values.resize(std::size_t(rows) * std::size_t(width));
    steps.resize(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const float *in = x + std::ptrdiff_t(row) * width;
        std::int16_t *out = values.data() + std::ptrdiff_t(row) * width;
        float top = 0;
        for (int i = 0; i < width; ++i)
            top = std::max(top, std::fabs(in[i]));
        // The row's largest magnitude maps to 16383. With a top of 2.0 the step is about 0.000122,
        // and 0.5 becomes 4096. A row of zeros takes step 1, which avoids dividing by zero and
        // still stores zeros.
        const float step = top > 0 ? top / 16383.0f : 1.0f;
        const float inverse = 1.0f / step;
        for (int i = 0; i < width; ++i)
            out[i] = std::int16_t(std::lrint(in[i] * inverse));
        steps[std::size_t(row)] = step;
    }
}

namespace {

float biasOf(std::span<const float> bias, int output)
{
    // An empty span means the layer has no bias.
    return bias.empty() ? 0.0f : bias[std::size_t(output)];
}

void int8ProductPortable(const std::int8_t *w, float scale, std::span<const float> bias, int begin, int end,
                         const QuantizedRows &x, float *y, int yStride)
{
    // Weights hold one row of x.width values per output. A call writes just the columns [begin,
    // end) of y, so disjoint ranges can be computed by different threads into the same y.
    for (int output = begin; output < end; ++output) {
        const std::int8_t *weights = w + std::ptrdiff_t(output) * x.width;
        for (int row = 0; row < x.rows; ++row) {
            const std::int16_t *values = x.values.data() + std::ptrdiff_t(row) * x.width;
            std::int32_t sum = 0;
            for (int i = 0; i < x.width; ++i)
                sum += std::int32_t(weights[i]) * values[i];
            // Multiplying by the weight scale and the row's step undoes both quantizations: a sum
            // of 500000 with scale 0.01 and step 0.0001 gives 0.5 before the bias.
            y[std::ptrdiff_t(row) * yStride + output] =
                float(sum) * scale * x.steps[std::size_t(row)] + biasOf(bias, output);
        }
    }
}

#if defined(__x86_64__)
// Sums stay far inside int32: width / 16 * 2 * 128 * 16383 < 2^31 for any
// width up to 4096.
constexpr int maxAvx2Width = 4096;

__attribute__((target("avx2"))) inline std::int32_t horizontalSum(__m256i sum)
{
    // Folds eight lanes to four, two and one: lanes 1 to 8 become 6, 8, 10, 12, then 14 and 22,
    // then 36.
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_hadd_epi32(half, half);
    half = _mm_hadd_epi32(half, half);
    return _mm_cvtsi128_si32(half);
}

// One weight row against `Rows` activation rows, their sums kept in registers.
template<int Rows>
__attribute__((target("avx2"))) void int8RowAvx2(const std::int8_t *weights, const std::int16_t *values, int width,
                                                 std::int32_t *sums)
{
    __m256i acc[Rows];
    for (int r = 0; r < Rows; ++r)
        acc[r] = _mm256_setzero_si256();
    // The width must be a multiple of 16, or the last load would read past the row; int8Product()
    // checks this before choosing the kernel.
    for (int i = 0; i < width; i += 16) {
        // The weights are widened to 16 bits once and reused for all the activation rows, which is
        // why the rows form the inner loop.
        const __m256i wide = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + i)));
        for (int r = 0; r < Rows; ++r) {
            const __m256i v =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + std::ptrdiff_t(r) * width + i));
            // madd multiplies sixteen pairs and adds neighbours, giving eight 32-bit sums of two
            // products each.
            acc[r] = _mm256_add_epi32(acc[r], _mm256_madd_epi16(wide, v));
        }
    }
    for (int r = 0; r < Rows; ++r)
        sums[r] = horizontalSum(acc[r]);
}

// GCC 12's own AVX-512 reductions start from an "undefined" vector, which
// -Wuninitialized reports inside its header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The same sums with AVX-512 VNNI: 32 products and their accumulation per
// instruction, and up to six activation rows per pass over a weight row (a
// beam search's rows all at once).
template<int Rows>
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void
int8RowVnni(const std::int8_t *weights, const std::int16_t *values, int width, std::int32_t *sums)
{
    __m512i acc[Rows];
    for (int r = 0; r < Rows; ++r)
        acc[r] = _mm512_setzero_si512();
    // Here a step covers 32 weights, so the width must be a multiple of 32.
    for (int i = 0; i < width; i += 32) {
        const __m512i wide = _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(weights + i)));
        for (int r = 0; r < Rows; ++r)
            acc[r] = _mm512_dpwssd_epi32(acc[r], wide, _mm512_loadu_si512(values + std::ptrdiff_t(r) * width + i));
    }
    for (int r = 0; r < Rows; ++r)
        sums[r] = _mm512_reduce_add_epi32(acc[r]);
}

#pragma GCC diagnostic pop

// Calls kernel(std::integral_constant<int, rows>()) for rows in [1, Max].
template<int Max, typename Kernel>
void withRowCount(int rows, const Kernel &kernel)
{
    // Counts down at compile time until Max equals rows: from 6 with 4 rows it passes 5 and calls
    // the kernel with the constant 4. A count of 0 would still run the one-row kernel, so callers
    // must pass at least 1.
    if constexpr (Max > 1) {
        if (rows < Max) {
            withRowCount<Max - 1>(rows, kernel);
            return;
        }
    }
    kernel(std::integral_constant<int, Max>());
}

// The loops the vector kernels share: every output in [begin, end), the rows
// of x `Block` at a time; rowSums(rows, ...) sums one weight row against
// that many activation rows.
template<int Block, typename RowSums>
void int8ProductBlocked(const RowSums &rowSums, const std::int8_t *w, float scale, std::span<const float> bias,
                        int begin, int end, const QuantizedRows &x, float *y, int yStride)
{
    std::int32_t sums[Block];
    for (int output = begin; output < end; ++output) {
        const std::int8_t *weights = w + std::ptrdiff_t(output) * x.width;
        const float b = biasOf(bias, output);
        for (int first = 0; first < x.rows; first += Block) {
            // The last block may be short: 14 rows in blocks of 6 run as 6, 6 and 2, and just the
            // first count entries of sums are filled and read.
            const int count = std::min(Block, x.rows - first);
            const std::int16_t *values = x.values.data() + std::ptrdiff_t(first) * x.width;
            withRowCount<Block>(count, [&](auto rows) { rowSums(rows, weights, values, x.width, sums); });
            for (int r = 0; r < count; ++r)
                y[std::ptrdiff_t(first + r) * yStride + output] =
                    float(sums[r]) * scale * x.steps[std::size_t(first + r)] + b;
        }
    }
}
#endif

} // namespace

void int8Product(const std::int8_t *w, float scale, std::span<const float> bias, int begin, int end,
                 const QuantizedRows &x, float *y, int yStride)
{
#if defined(__x86_64__)
    // Function-local statics, so the processor is queried on the first call and later calls, from
    // any thread, reuse the answer.
    static const bool vnni =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // The width decides as well as the processor: where both are supported, 384 runs with VNNI, 80
    // (a multiple of 16 but not of 32) with AVX2, and 100 with the portable loop.
    if (vnni && x.width % 32 == 0 && x.width <= maxAvx2Width) {
        // The row count arrives as the type of an argument, because the kernel needs it as a
        // template parameter.
        const auto rowSums = [](auto rows, const std::int8_t *weights, const std::int16_t *values, int width,
                                std::int32_t *sums) {
            int8RowVnni<decltype(rows)::value>(weights, values, width, sums);
        };
        int8ProductBlocked<6>(rowSums, w, scale, bias, begin, end, x, y, yStride);
        return;
    }
    if (avx2 && x.width % 16 == 0 && x.width <= maxAvx2Width) {
        const auto rowSums = [](auto rows, const std::int8_t *weights, const std::int16_t *values, int width,
                                std::int32_t *sums) {
            int8RowAvx2<decltype(rows)::value>(weights, values, width, sums);
        };
        int8ProductBlocked<4>(rowSums, w, scale, bias, begin, end, x, y, yStride);
        return;
    }
#endif
    int8ProductPortable(w, scale, bias, begin, end, x, y, yStride);
}

void layerNorm(const float *x, int rows, int width, const WhisperWeights::Norm &norm, float *y)
{
    constexpr float epsilon = 1e-5f;
    for (int row = 0; row < rows; ++row) {
        const float *in = x + std::ptrdiff_t(row) * width;
        float *out = y + std::ptrdiff_t(row) * width;
        // The sums are kept in double so that rounding errors do not build up over a wide row.
        // Both passes finish before the row's output is written, so y may be x itself.
        double sum = 0;
        for (int i = 0; i < width; ++i)
            sum += in[i];
        const float mean = float(sum / width);
        double squares = 0;
        for (int i = 0; i < width; ++i)
            squares += double(in[i] - mean) * double(in[i] - mean);
        // Epsilon keeps the division finite for a row of equal values, which comes out as the
        // bias. A row of 1 and 3 has mean 2 and variance 1, giving about -1 and 1 before weight
        // and bias.
        const float scale = 1.0f / std::sqrt(float(squares / width) + epsilon);
        for (int i = 0; i < width; ++i)
            out[i] = (in[i] - mean) * scale * norm.weight[size_t(i)] + norm.bias[size_t(i)];
    }
}

void gelu(float *x, long long count)
{
    constexpr float inverseSqrt2 = 0.70710678118654752f;
    // The exact erf form, in place: 1 becomes about 0.841, -1 about -0.159, and 0 stays 0.
    for (long long i = 0; i < count; ++i)
        x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * inverseSqrt2));
}

namespace {

double exponentialsPortable(const float *x, int count, float shift, float *out)
{
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const float value = std::exp(x[i] - shift);
        // With a null out the caller gets just the sum. Each value is read before its slot is
        // written, so out may be x.
        if (out)
            out[i] = value;
        sum += value;
    }
    return sum;
}

#if defined(__x86_64__)
// exp(x) = 2^n * exp(f) with n = round(x / ln 2) and |f| <= ln 2 / 2, where
// a degree-6 Taylor polynomial is within 2e-7; below -87 it is 0.
__attribute__((target("avx2,fma"))) __m256 exp8(__m256 x)
{
    // Taken before the clamp below, which would otherwise turn minus infinity into exp(-87)
    // instead of 0.
    const __m256 tooSmall = _mm256_cmp_ps(x, _mm256_set1_ps(-87.0f), _CMP_LT_OQ);
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.0f)), _mm256_set1_ps(88.0f));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 is subtracted in two parts, a coarse one and its small remainder, so that f keeps
    // digits a single float constant would lose. For x = 2, n is 3 and f about -0.079; exp(f) is
    // about 0.924, and times 8 gives 7.389.
    __m256 f = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693145751953125f), x);
    f = _mm256_fnmadd_ps(n, _mm256_set1_ps(1.428606765330187e-06f), f);
    __m256 p = _mm256_set1_ps(1.0f / 720);
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f / 120));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f / 24));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f / 6));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(0.5f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f));
    // Builds 2^n by writing n + 127 into a float's exponent bits: n = 3 gives 130, which is 8.0.
    // The clamp to [-87, 88] keeps n within -126 to 127, so the field stays in the range of normal
    // numbers.
    const __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_andnot_ps(tooSmall, _mm256_mul_ps(p, _mm256_castsi256_ps(exponent)));
}

__attribute__((target("avx2,fma"))) double exponentialsAvx2(const float *x, int count, float shift, float *out)
{
    const __m256 offset = _mm256_set1_ps(shift);
    __m256 sum = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 value = exp8(_mm256_sub_ps(_mm256_loadu_ps(x + i), offset));
        if (out)
            _mm256_storeu_ps(out + i, value);
        sum = _mm256_add_ps(sum, value);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, sum);
    double total = 0;
    for (float lane : lanes)
        total += lane;
    // The up to seven values left after the groups of eight go through the portable loop: of 10
    // values, 8 run above and 2 here.
    return total + exponentialsPortable(x + i, count - i, shift, out ? out + i : nullptr);
}
#endif

} // namespace

double exponentials(const float *x, int count, float shift, float *out)
{
#if defined(__x86_64__)
    // FMA is checked separately because exp8() uses its instructions too.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2)
        return exponentialsAvx2(x, count, shift, out);
#endif
    return exponentialsPortable(x, count, shift, out);
}

double logSumExp(std::span<const float> x)
{
    // x must not be empty, since the maximum is dereferenced at once.
    const float top = *std::max_element(x.begin(), x.end());
    // If all values are minus infinity, subtracting the top would give NaN; returning it directly
    // keeps the right answer, minus infinity.
    if (!std::isfinite(top))
        return double(top);
    // Shifting by the top makes the largest exponent 0, so nothing overflows: two values of 1000
    // give 1000 + ln 2, though exp(1000) does not fit a float.
    return double(top) + std::log(exponentials(x.data(), int(x.size()), top, nullptr));
}

void softmax(float *x, int count)
{
    const float top = *std::max_element(x, x + count);
    // The exponentials overwrite x and are then scaled to add up to 1. With a finite top the sum
    // is at least about 1, from the top value's own exp(0), so the division is well defined; count
    // must be at least 1.
    const auto inverse = float(1.0 / exponentials(x, count, top, x));
    for (int i = 0; i < count; ++i)
        x[i] *= inverse;
}

void add(float *x, const float *y, long long count)
{
    for (long long i = 0; i < count; ++i)
        x[i] += y[i];
}

} // namespace quorvel::tensormath
