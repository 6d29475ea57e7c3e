#pragma once

#include "WhisperWeights.h"

#include <span>
#include <vector>

namespace quorvel {

class WorkerTeam;

// The model's input features: an 80-bin log-mel spectrogram of up to 30 s
// of 16 kHz audio, exactly as the exported graph computes it: reflect
// padding of n_fft/2, a Hann-windowed STFT (n_fft 400, hop 160) whose last
// frame is dropped, power spectrum, the model's mel filterbank, log10
// clamped at 1e-10 and at 8 below the maximum, padding to 3000 frames with
// that floor, and (x + 4) / 4.
//
// The 400-point DFT is a matrix product with a cosine/sine basis, which
// OpenBLAS does faster than a hand-written mixed-radix FFT would.
class MelSpectrogram
{
public:
    explicit MelSpectrogram(const WhisperWeights &weights);

    // Features [melBins, melFrames] row-major for `samples` (at most 30 s are used).
    std::vector<float> compute(std::span<const float> samples, WorkerTeam &team) const;

private:
    WhisperConfig m_config;
    std::span<const float> m_filters;
    std::vector<float> m_basis; // [fftSize, 2 * bins]: windowed cosines then sines
    int m_bins = 0;
};

} // namespace quorvel
