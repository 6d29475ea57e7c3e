/*
 * Turns audio samples into normalised log-mel features by way of matrix products. The constructor
 * prepares the windowed DFT basis once, and compute() only reads it, along with the filterbank.
 * compute() hands blocks of frames to the worker team, then takes logarithms and clamps in a
 * separate pass, because the floor depends on the loudest value of all blocks together.
 */
#include "MelSpectrogram.h"

#include "WorkerTeam.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace quorvel {

// The filterbank is held as a span, not copied, so its storage must outlive this object. A real
// signal needs only the bins up to half the FFT size: 400 / 2 + 1 = 201.
MelSpectrogram::MelSpectrogram(const WhisperWeights &weights)
    : m_config(weights.config)
    , m_filters(weights.melFilters)
    , m_bins(weights.config.fftSize / 2 + 1)
{
    const int n = m_config.fftSize;
    // Row t holds sample t's weight in each bin, cosines in the first half and sines in the
    // second, so one product gives both parts of the spectrum.
    m_basis.resize(std::size_t(n) * 2 * m_bins);
    for (int t = 0; t < n; ++t) {
        for (int k = 0; k < m_bins; ++k) {
            // Index arithmetic in integers keeps the angles exact for every t * k.
            const double angle = 2 * std::numbers::pi * double((std::int64_t(t) * k) % n) / n;
            const double window = weights.window[std::size_t(t)];
            m_basis[std::size_t(t) * 2 * m_bins + std::size_t(k)] = float(window * std::cos(angle));
            m_basis[std::size_t(t) * 2 * m_bins + std::size_t(m_bins + k)] = float(-window * std::sin(angle));
        }
    }
}

std::vector<float> MelSpectrogram::compute(std::span<const float> samples, WorkerTeam &team) const
{
    const int n = m_config.fftSize;
    const int half = n / 2;
    const int mels = m_config.melBins;
    const int total = m_config.melFrames();
    std::vector<float> signal(samples.begin(),
                              samples.begin()
                                  + std::min<std::ptrdiff_t>(std::ptrdiff_t(samples.size()), m_config.windowSamples()));
    // Reflection needs more than half a frame of audio; a shorter snippet is padded with silence.
    if (int(signal.size()) <= half)
        signal.resize(std::size_t(half) + 1, 0.0f);
    const int length = int(signal.size());
    // Mirrors around the end samples without repeating them: with length 1000, index -3 reads 3
    // and index 1001 reads 2 * 999 - 1001 = 997.
    const auto sampleAt = [&](int index) {
        if (index < 0)
            index = -index;
        if (index >= length)
            index = 2 * (length - 1) - index;
        return signal[std::size_t(index)];
    };
    // The exported graph drops the STFT's last frame: length / hop frames remain.
    const int frameCount = std::min(length / m_config.hopLength, total);

    // Each block of frames is cut from the reflect-padded signal, then goes
    // through the DFT, the power spectrum and the filterbank.
    constexpr int blockFrames = 128;
    std::vector<float> mel(std::size_t(frameCount) * std::size_t(mels)); // [frame, mel]
    // Rounded up, so a short last block is kept: 3000 frames make 24 blocks, the last with 3000 -
    // 23 * 128 = 56 rows.
    const int blocks = (frameCount + blockFrames - 1) / blockFrames;
    team.run(blocks, [&](int block, int) {
        const int begin = block * blockFrames;
        const int rows = std::min(blockFrames, frameCount - begin);
        std::vector<float> frames(std::size_t(rows) * std::size_t(n));
        for (int f = 0; f < rows; ++f)
            for (int t = 0; t < n; ++t)
                frames[std::size_t(f) * std::size_t(n) + std::size_t(t)] =
                    sampleAt((begin + f) * m_config.hopLength + t - half);
        std::vector<float> spectrum(std::size_t(rows) * 2 * std::size_t(m_bins));
        std::vector<float> power(std::size_t(rows) * std::size_t(m_bins));
        // [rows, n] times [n, 2 * bins]: each output row is one frame's real parts followed by its
        // imaginary parts.
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, 2 * m_bins, n, 1.0f, frames.data(), n,
                    m_basis.data(), 2 * m_bins, 0.0f, spectrum.data(), 2 * m_bins);
        for (int f = 0; f < rows; ++f) {
            const float *row = spectrum.data() + std::size_t(f) * 2 * std::size_t(m_bins);
            float *out = power.data() + std::size_t(f) * std::size_t(m_bins);
            for (int k = 0; k < m_bins; ++k)
                out[k] = row[k] * row[k] + row[m_bins + k] * row[m_bins + k];
        }
        // Writes straight into this block's own rows of `mel`. No two blocks share a row, so no
        // lock is needed.
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, mels, m_bins, 1.0f, power.data(), m_bins,
                    m_filters.data(), m_bins, 0.0f, mel.data() + std::size_t(begin) * std::size_t(mels), mels);
    });

    // Lies below log10(1e-10) = -10, the least value the loop can produce, so the first value
    // replaces it.
    float top = -100.0f;
    for (float &value : mel) {
        value = std::log10(std::max(value, 1e-10f));
        top = std::max(top, value);
    }
    const float floor = top - 8.0f;
    // Filling with the scaled floor pads the frames past the audio. With a top of 1 the floor is
    // -7, which becomes (-7 + 4) / 4 = -0.75.
    std::vector<float> features(std::size_t(mels) * std::size_t(total), (floor + 4.0f) / 4.0f);
    // Also transposes, from one row per frame to one row per mel bin.
    for (int f = 0; f < frameCount; ++f)
        for (int m = 0; m < mels; ++m)
            features[std::size_t(m) * std::size_t(total) + std::size_t(f)] =
                (std::max(mel[std::size_t(f) * std::size_t(mels) + std::size_t(m)], floor) + 4.0f) / 4.0f;
    return features;
}

} // namespace quorvel
