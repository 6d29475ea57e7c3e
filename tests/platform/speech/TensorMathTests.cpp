// The engine's numeric kernels against plain scalar references, at lengths
// that end in every vector tail. Every input and output lives in a vector
// of exactly the size the kernel may touch, so that a kernel reading or
// writing one element too far shows under AddressSanitizer: this program
// compiles its own, instrumented, copy of the kernels.

#include "platform/speech/TensorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace quorvel;

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Around each vector width the kernels use (8 floats; 16 and 32 int16s) and
// a few full vectors with and without a tail.
constexpr int kernelLengths[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 65, 100, 128};

// Runs each test once per entry of kernelLengths and supplies its random inputs. The generator is
// seeded with the length, so a failing case repeats with the same values; adding or reordering
// draws inside a test changes what later draws return.
class TensorMathKernels : public testing::TestWithParam<int>
{
protected:
    int length() const { return GetParam(); }

    std::vector<float> uniform(std::size_t count, float low, float high)
    {
        std::uniform_real_distribution<float> distribution(low, high);
        std::vector<float> values(count);
        for (float &value : values)
            value = distribution(m_random);
        return values;
    }

    std::vector<std::int8_t> int8Weights(std::size_t count)
    {
        // Drawn as int and then narrowed, because the standard does not allow
        // uniform_int_distribution on 8-bit types. The range is symmetric and leaves out -128.
        std::uniform_int_distribution<int> distribution(-127, 127);
        std::vector<std::int8_t> values(count);
        for (std::int8_t &value : values)
            value = std::int8_t(distribution(m_random));
        return values;
    }

    // Every third entry -inf, the first one always finite.
    std::vector<float> withMinusInfinities(std::vector<float> values)
    {
        // Hits indices 2, 5, 8 and so on, so length 1 gets none. Keeping index 0 finite means the
        // largest entry is always finite, which the softmax and log-sum references need for their
        // shift.
        for (std::size_t i = 2; i < values.size(); i += 3)
            values[i] = minusInfinity;
        return values;
    }

private:
    std::mt19937 m_random{unsigned(GetParam())};
};

double largestMagnitude(const float *x, int count)
{
    double top = 0;
    for (int i = 0; i < count; ++i)
        top = std::max(top, std::fabs(double(x[i])));
    return top;
}

// exp(x[i] - shift) with the difference rounded to float as the kernels take it.
double referenceExponential(float x, float shift)
{
    // An entry of -inf stays -inf after the subtraction and contributes exactly 0.
    return std::exp(double(x - shift));
}

double referenceExponentialSum(const std::vector<float> &x, float shift)
{
    double sum = 0;
    for (float value : x)
        sum += referenceExponential(value, shift);
    return sum;
}

float largest(const std::vector<float> &x)
{
    // Needs at least one element; the shortest tested length is 1.
    return *std::max_element(x.begin(), x.end());
}

} // namespace

TEST_P(TensorMathKernels, LinearIsTheProductWithTheWeightsPlusBias)
{
    constexpr int rows = 3;
    const int inputs = length();
    // One more output than inputs keeps the matrix from being square, so swapped dimensions would
    // show, and puts inputs and outputs at different tails in the same run.
    const int outputs = length() + 1;
    const auto x = uniform(std::size_t(rows * inputs), -2, 2);
    const auto weight = uniform(std::size_t(inputs * outputs), -1, 1);
    const auto bias = uniform(std::size_t(outputs), -1, 1);
    const WhisperWeights::Linear layer{weight, bias, inputs, outputs};
    std::vector<float> y(std::size_t(rows * outputs));
    tensormath::linear(x.data(), rows, layer, y.data());
    for (int r = 0; r < rows; ++r)
        for (int o = 0; o < outputs; ++o) {
            double sum = bias[std::size_t(o)];
            // The tolerance grows with the sum of absolute terms, not with the result. Terms of
            // opposite sign can cancel to almost 0, where a tolerance relative to the result would
            // reject ordinary float rounding.
            double magnitude = std::fabs(sum);
            for (int i = 0; i < inputs; ++i) {
                // Weights are laid out with one row per input and one column per output. The int8
                // kernel further down uses the opposite order.
                const double term = double(x[std::size_t(r * inputs + i)]) * weight[std::size_t(i * outputs + o)];
                sum += term;
                magnitude += std::fabs(term);
            }
            EXPECT_NEAR(y[std::size_t(r * outputs + o)], sum, 1e-5 * magnitude) << "row " << r << ", output " << o;
        }
}

TEST_P(TensorMathKernels, QuantizedRowsKeepEveryValueWithinTheirStep)
{
    constexpr int rows = 3;
    auto x = uniform(std::size_t(rows * length()), -3, 3);
    // A silent row must not divide by zero.
    std::fill(x.begin() + length(), x.begin() + 2 * length(), 0.0f);
    tensormath::QuantizedRows quantized;
    quantized.assign(x.data(), rows, length());
    ASSERT_EQ(quantized.rows, rows);
    ASSERT_EQ(quantized.width, length());
    ASSERT_EQ(quantized.values.size(), x.size());
    ASSERT_EQ(quantized.steps.size(), std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const float *row = x.data() + std::ptrdiff_t(r) * length();
        // Each row has its own step, so its error is measured against its own largest value: a row
        // peaking at 3 may be off by 0.0003. For the silent row the tolerance is 0, so its values
        // must come back as exact zeros.
        const double tolerance = 1e-4 * largestMagnitude(row, length());
        const float step = quantized.steps[std::size_t(r)];
        // Checked before use because an infinite step times a stored 0 would give NaN.
        ASSERT_TRUE(std::isfinite(step)) << "row " << r;
        for (int i = 0; i < length(); ++i)
            EXPECT_NEAR(double(quantized.values[std::size_t(r * length() + i)]) * step, row[i], tolerance)
                << "row " << r << ", column " << i;
    }
}

// Rows 1 and 7 fill no vector block, and one block and a tail, of each
// vector kernel's rows; the slice leaves out the first outputs and ends at
// the last weight row; the stride leaves room that must stay untouched.
TEST_P(TensorMathKernels, Int8ProductFillsItsSliceOfEveryRow)
{
    const int width = length();
    // Each row of y takes 8 places, of which outputs 2, 3 and 4 are written. Results go to the
    // output's own index, not to one counted from begin.
    constexpr int outputs = 5, begin = 2, end = outputs, yStride = outputs + 3;
    constexpr float scale = 0.01f;
    // NaN marks places the kernel must leave alone: no product of these finite inputs is NaN, so
    // any write there is noticed.
    const float untouched = std::numeric_limits<float>::quiet_NaN();
    const auto weights = int8Weights(std::size_t(outputs * width));
    const auto someBias = uniform(std::size_t(outputs), -1, 1);
    for (const int rows : {1, 7})
        for (const bool withBias : {false, true}) {
            SCOPED_TRACE(testing::Message() << rows << " rows, " << (withBias ? "with" : "without") << " bias");
            const auto x = uniform(std::size_t(rows * width), -3, 3);
            tensormath::QuantizedRows quantized;
            quantized.assign(x.data(), rows, width);
            const std::span<const float> bias = withBias ? std::span<const float>(someBias) : std::span<const float>();
            // The last row has no padding after it, so y ends right where writing must end: 5
            // elements for one row, 6 * 8 + 5 = 53 for seven. Writing the stride's padding in the
            // last row would leave the buffer.
            std::vector<float> y(std::size_t((rows - 1) * yStride + end), untouched);
            tensormath::int8Product(weights.data(), scale, bias, begin, end, quantized, y.data(), yStride);
            for (int r = 0; r < rows; ++r) {
                const float *row = x.data() + std::ptrdiff_t(r) * width;
                const double top = largestMagnitude(row, width);
                // The second condition stops the last row at the end of y, as the padding it would
                // otherwise visit does not exist.
                for (int o = 0; o < yStride && r * yStride + o < int(y.size()); ++o) {
                    const float result = y[std::size_t(r * yStride + o)];
                    if (o < begin || o >= end) {
                        EXPECT_TRUE(std::isnan(result)) << "row " << r << ", output " << o << " was written";
                        continue;
                    }
                    double sum = 0, weightSum = 0;
                    for (int i = 0; i < width; ++i) {
                        // One row of weights per output, so o selects the row and i runs along it.
                        const double w = weights[std::size_t(o * width + i)];
                        sum += w * row[i];
                        weightSum += std::fabs(w);
                    }
                    const double expected = scale * sum + (withBias ? someBias[std::size_t(o)] : 0.0);
                    // The activations' rounding, then float arithmetic.
                    const double tolerance = 1e-4 * top * scale * weightSum + 1e-6 * (std::fabs(expected) + 1);
                    EXPECT_NEAR(result, expected, tolerance) << "row " << r << ", output " << o;
                }
            }
        }
}

TEST_P(TensorMathKernels, LayerNormGivesEachRowZeroMeanAndUnitVariance)
{
    constexpr int rows = 3;
    constexpr double epsilon = 1e-5;
    const int width = length();
    // Values between 1 and 4 keep the mean well away from 0, so a kernel that forgot to subtract
    // it would fail.
    const auto x = uniform(std::size_t(rows * width), 1, 4);
    const auto weight = uniform(std::size_t(width), 0.5, 2);
    const auto bias = uniform(std::size_t(width), -1, 1);
    const WhisperWeights::Norm norm{weight, bias};
    std::vector<float> y(x.size());
    tensormath::layerNorm(x.data(), rows, width, norm, y.data());
    for (int r = 0; r < rows; ++r) {
        const float *row = x.data() + std::ptrdiff_t(r) * width;
        double mean = 0, variance = 0;
        for (int i = 0; i < width; ++i)
            mean += row[i];
        mean /= width;
        for (int i = 0; i < width; ++i)
            variance += (row[i] - mean) * (row[i] - mean);
        // The variance divides by the width, not by width - 1. At width 1 it is 0 and epsilon
        // alone keeps the division finite; the value equals its mean, so the expected result is
        // just the bias.
        variance /= width;
        for (int i = 0; i < width; ++i) {
            const double expected =
                (row[i] - mean) / std::sqrt(variance + epsilon) * weight[std::size_t(i)] + bias[std::size_t(i)];
            EXPECT_NEAR(y[std::size_t(r * width + i)], expected, 1e-5 * (1 + std::fabs(expected)))
                << "row " << r << ", column " << i;
        }
    }

    // Input and output may be the same buffer. The results must be identical to the bit, so the
    // kernel cannot read a value it has already overwritten.
    auto inPlace = x;
    tensormath::layerNorm(inPlace.data(), rows, width, norm, inPlace.data());
    EXPECT_EQ(inPlace, y);
}

TEST_P(TensorMathKernels, GeluWeighsEachValueByTheNormalDistribution)
{
    const auto x = uniform(std::size_t(length()), -6, 6);
    auto y = x;
    tensormath::gelu(y.data(), length());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The exact form with erf is the reference: for 1 it gives 0.5 * (1 + 0.6827), about
        // 0.8413.
        const double expected = 0.5 * x[i] * (1 + std::erf(x[i] / std::sqrt(2.0)));
        EXPECT_NEAR(y[i], expected, 1e-6 * (1 + std::fabs(expected))) << "at " << i << " of " << x[i];
    }
}

TEST_P(TensorMathKernels, SoftmaxGivesMinusInfinityNoWeight)
{
    const auto x = withMinusInfinities(uniform(std::size_t(length()), -10, 10));
    auto y = x;
    tensormath::softmax(y.data(), length());
    // Subtracting the largest entry makes the biggest term exp(0) = 1, so the reference sum cannot
    // overflow and is at least 1.
    const float top = largest(x);
    const double sum = referenceExponentialSum(x, top);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double expected = referenceExponential(x[i], top) / sum;
        // The tolerance is purely relative. Where the input was -inf the expected weight is 0 and
        // so is the tolerance, which means the kernel must return exactly 0.
        EXPECT_NEAR(y[i], expected, 1e-6 * expected) << "at " << i << " of " << x[i];
    }
}

// Also below the range the vector polynomial covers, where it gives 0.
TEST_P(TensorMathKernels, ExponentialsWriteEachTermUnlessToldNotTo)
{
    constexpr float shift = 1.5f;
    auto x = withMinusInfinities(uniform(std::size_t(length()), -20, shift));
    // Index 3 is not one of the -inf places. exp(-101.5) is about 8e-45, below the smallest normal
    // float, and the absolute part of the tolerance below accepts 0 for it.
    if (length() > 3)
        x[3] = -100;
    const double expectedSum = referenceExponentialSum(x, shift);
    const double sumTolerance = 2e-6 * expectedSum;

    // A null output asks for the sum alone. The same sum is expected when the terms are written to
    // another buffer or over the input.
    EXPECT_NEAR(tensormath::exponentials(x.data(), length(), shift, nullptr), expectedSum, sumTolerance);

    std::vector<float> out(x.size());
    EXPECT_NEAR(tensormath::exponentials(x.data(), length(), shift, out.data()), expectedSum, sumTolerance);
    auto inPlace = x;
    EXPECT_NEAR(tensormath::exponentials(inPlace.data(), length(), shift, inPlace.data()), expectedSum, sumTolerance);
    EXPECT_EQ(inPlace, out);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double expected = referenceExponential(x[i], shift);
        // The polynomial's error, one rounding of the result, and values
        // too small for a float.
        const double tolerance =
            (2e-7 + std::numeric_limits<float>::epsilon() / 2) * expected + double(std::numeric_limits<float>::min());
        EXPECT_NEAR(out[i], expected, tolerance) << "at " << i << " of " << x[i];
    }
}

TEST_P(TensorMathKernels, LogSumExpSumsTheFiniteEntries)
{
    const auto x = withMinusInfinities(uniform(std::size_t(length()), -30, 30));
    const float top = largest(x);
    // The reference takes the largest entry out of the sum: top + log(sum of exp(x - top)). The
    // logarithm's argument is at least 1, since the largest entry itself adds 1.
    EXPECT_NEAR(tensormath::logSumExp(x), top + std::log(referenceExponentialSum(x, top)), 2e-6);

    // With no finite entry that formula would compute -inf minus -inf, which is NaN, so the kernel
    // has to answer -inf for this case.
    const std::vector<float> none(std::size_t(length()), minusInfinity);
    EXPECT_EQ(tensormath::logSumExp(none), -std::numeric_limits<double>::infinity());
}

TEST_P(TensorMathKernels, AddSumsElementwise)
{
    const auto y = uniform(std::size_t(length()), -5, 5);
    const auto before = uniform(std::size_t(length()), -5, 5);
    auto x = before;
    tensormath::add(x.data(), y.data(), length());
    // One float addition has a single correctly rounded result, so vector and scalar code must
    // agree exactly and no tolerance is needed.
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(x[i], before[i] + y[i]) << "at " << i;
}

// The length becomes part of each test's name, so the entries must be distinct and not negative:
// GoogleTest refuses duplicate names and the minus sign.
INSTANTIATE_TEST_SUITE_P(Lengths, TensorMathKernels, testing::ValuesIn(kernelLengths),
                         testing::PrintToStringParamName());
