#pragma once

#include "WhisperWeights.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel::tensormath {

// y[rows, outputs] = x[rows, inputs] W + b, on OpenBLAS (single-threaded:
// the engine spreads work over its own threads).
void linear(const float *x, int rows, const WhisperWeights::Linear &layer, float *y);

// Rows of activations rounded to 15-bit integers, each with its own step
// (relative error below 1e-4 of the row's largest value, far under the
// weights' own int8 step), the form the int8 products take: 16 int8 x
// int16 products per AVX2 instruction.
struct QuantizedRows
{
    std::vector<std::int16_t> values; // [rows, width]
    std::vector<float> steps;         // [rows]
    int rows = 0;
    int width = 0;

    void assign(const float *x, int rows, int width);
};

// y[r * yStride + o] = scale * (w[o, :] . x[r, :]) + bias[o] for every row r
// of x and every output o in [begin, end): one slice of an int8 product.
// Each weight row is read once for all rows of x. `bias` may be empty.
void int8Product(const std::int8_t *w, float scale, std::span<const float> bias, int begin, int end,
                 const QuantizedRows &x, float *y, int yStride);

// y[rows, width] = layer normalisation of each row of x (y may be x).
void layerNorm(const float *x, int rows, int width, const WhisperWeights::Norm &norm, float *y);

// x = x * Phi(x), the exact (erf) GELU the model was trained with.
void gelu(float *x, long long count);

// Replaces x[0..count) by its softmax.
void softmax(float *x, int count);

// The sum of exp(x[i] - shift) over [0, count), each term also written to
// out[i] unless `out` is null (it may be x). With AVX2, eight at a time with
// a polynomial accurate to about 2e-7 relative; -inf gives 0 either way.
double exponentials(const float *x, int count, float shift, float *out);

// log(sum(exp(x))) over the finite entries of x (-inf when there is none).
double logSumExp(std::span<const float> x);

// x[i] += y[i].
void add(float *x, const float *y, long long count);

} // namespace quorvel::tensormath
