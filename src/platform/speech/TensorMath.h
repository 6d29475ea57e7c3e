#pragma once

#include "WhisperWeights.h"

#include <cstdint>

namespace quorvel::tensormath {

// y[rows, outputs] = x[rows, inputs] W + b, on OpenBLAS (single-threaded:
// the engine spreads work over its own threads).
void linear(const float *x, int rows, const WhisperWeights::Linear &layer, float *y);

// y[r] = scale * (w[r, :] . x) for r in [0, rows): the int8 output
// projections. On processors with AVX2, x is rounded to 15-bit integers
// first, so that the products run as 16-bit integer multiply-adds.
void int8RowsTimesVector(const std::int8_t *w, int rows, int width, float scale, const float *x, float *y);

// y[outputs] = x W + b for one row x and an int8 layer.
void linear(const float *x, const WhisperWeights::QuantizedLinear &layer, float *y);

// y[rows, width] = layer normalisation of each row of x (y may be x).
void layerNorm(const float *x, int rows, int width, const WhisperWeights::Norm &norm, float *y);

// x = x * Phi(x), the exact (erf) GELU the model was trained with.
void gelu(float *x, long long count);

// Replaces x[0..count) by its softmax.
void softmax(float *x, int count);

// x[i] += y[i].
void add(float *x, const float *y, long long count);

} // namespace quorvel::tensormath
