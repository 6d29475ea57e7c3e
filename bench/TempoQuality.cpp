// How playback's time-stretch sounds, by numbers: speech from espeak-ng
// (three voices) is played faster, and every 10 ms of the output is compared
// with the input at the same point of the text (output time × rate). Run by
// hand: `build/bench/tempo_quality` (needs espeak-ng and sox on PATH).
//
// - pitch: the fundamental of voiced frames (YIN), output against input;
//   median error in cents, the share of frames off by more than 50 cents
//   (warble, octave slips) and the share of voiced input frames that stay
//   voiced (roughness and phasiness make frames lose their periodicity);
// - spectrum: log-spectral distance in dB between output and input frames
//   (23 ms, Hann, up to 8 kHz, floored 50 dB below the frame's peak);
//   spectral flux of the output over the input's flux taken at the matching
//   points (1: only the input's own changes, sped up; more: added change,
//   such as clicks and frame seams);
// - level: the RMS envelope (20 ms every 10 ms) in dB against the input's, as
//   correlation, ripple (standard deviation of the difference) and dropouts
//   per second (frames 6 dB or more below the input).
// The output's lag behind output time × rate (the best envelope match within
// ±50 ms) is reported and compensated for, so a constant delay is not
// counted as a fault.

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/TimeStretcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr qsizetype hop = sampleRate / 100; // 10 ms
constexpr qsizetype levelWindow = 2 * hop;  // 20 ms: the syllables' envelope, not single pitch pulses
constexpr qsizetype fftSize = 1024;         // 23 ms
constexpr qsizetype pitchWindow = 1764;     // 40 ms: two periods of 50 Hz
constexpr double minPitch = 70;
constexpr double maxPitch = 400;
constexpr double silenceDb = -40;

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A minute or so of speech in `voice`, mono at 44.1 kHz.
std::vector<float> speech(const QString &voice, const QTemporaryDir &folder)
{
    const QString text = QStringLiteral(
        "The meeting will start early tomorrow morning. Please send me the report before the end of the week. "
        "We need to discuss the budget for the next quarter. The students listened carefully to the lecture "
        "about history. Could you please call the customer and confirm the order? Remember to lock the door "
        "when you leave the office.");
    const QString raw = folder.filePath(voice + QStringLiteral(".raw.wav"));
    const QString wav = folder.filePath(voice + QStringLiteral(".wav"));
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), raw, text})
        || !run(
            QStringLiteral("sox"),
            {QStringLiteral("-V1"), QStringLiteral("-R"), raw, QStringLiteral("-r"), QString::number(sampleRate), wav}))
        return {};
    return quorvel::AudioDecoder::decodeFile(wav, sampleRate, 1);
}

std::vector<float> stretched(const std::vector<float> &input, double rate)
{
    quorvel::TimeStretcher stretcher(sampleRate, 1, rate);
    std::vector<float> output;
    for (qsizetype start = 0; start < qsizetype(input.size()); start += 4096)
        stretcher.process(input.data() + start, std::min<qsizetype>(4096, qsizetype(input.size()) - start), output);
    stretcher.finish(output);
    return output;
}

double decibels(double power)
{
    return 10 * std::log10(power + 1e-12);
}

// Mean square of the `length` samples centred on `centre` (zeros outside).
double power(const std::vector<float> &samples, double centre, qsizetype length)
{
    const auto first = qsizetype(std::llround(centre)) - length / 2;
    double sum = 0;
    for (qsizetype i = first; i < first + length; ++i) {
        if (i >= 0 && i < qsizetype(samples.size()))
            sum += double(samples[size_t(i)]) * samples[size_t(i)];
    }
    return sum / double(length);
}

// The fundamental in Hz of the window centred on `centre` (YIN with a 0.15
// threshold); none when the window is not voiced.
std::optional<double> pitch(const std::vector<float> &samples, double centre)
{
    const auto first = qsizetype(std::llround(centre)) - pitchWindow / 2;
    const auto shortestLag = qsizetype(sampleRate / maxPitch);
    const auto longestLag = qsizetype(sampleRate / minPitch);
    const qsizetype span = pitchWindow - longestLag;
    if (first < 0 || first + pitchWindow > qsizetype(samples.size())
        || decibels(power(samples, centre, pitchWindow)) < silenceDb)
        return std::nullopt;
    const float *x = samples.data() + first;
    std::vector<double> difference(size_t(longestLag + 1), 0.0);
    for (qsizetype lag = 1; lag <= longestLag; ++lag) {
        double sum = 0;
        for (qsizetype i = 0; i < span; ++i) {
            const double d = double(x[i]) - x[i + lag];
            sum += d * d;
        }
        difference[size_t(lag)] = sum;
    }
    double running = 0;
    for (qsizetype lag = 1; lag <= longestLag; ++lag) {
        running += difference[size_t(lag)];
        const double normalised = difference[size_t(lag)] * double(lag) / (running + 1e-12);
        if (lag >= shortestLag && normalised < 0.15) {
            // Down to the bottom of this dip, then refine between samples.
            while (lag < longestLag && difference[size_t(lag + 1)] < difference[size_t(lag)])
                ++lag;
            const double a = difference[size_t(lag - 1)], b = difference[size_t(lag)],
                         c = lag < longestLag ? difference[size_t(lag + 1)] : b;
            const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
            return sampleRate / (double(lag) + shift);
        }
    }
    return std::nullopt;
}

void fft(std::vector<std::complex<double>> &values)
{
    const size_t n = values.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= step) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = w * values[start + k + length / 2];
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
            }
        }
    }
}

// Magnitudes of the Hann-windowed frame centred on `centre`, up to 8 kHz.
std::vector<double> spectrum(const std::vector<float> &samples, double centre)
{
    const auto first = qsizetype(std::llround(centre)) - fftSize / 2;
    std::vector<std::complex<double>> values(static_cast<size_t>(fftSize));
    for (qsizetype i = 0; i < fftSize; ++i) {
        const qsizetype at = first + i;
        const double sample = at >= 0 && at < qsizetype(samples.size()) ? samples[size_t(at)] : 0.0;
        values[size_t(i)] = sample * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(fftSize)));
    }
    fft(values);
    const auto bins = qsizetype(8000.0 / sampleRate * fftSize);
    std::vector<double> magnitudes(static_cast<size_t>(bins));
    for (qsizetype bin = 1; bin <= bins; ++bin)
        magnitudes[size_t(bin - 1)] = std::abs(values[size_t(bin)]);
    return magnitudes;
}

double flux(const std::vector<double> &previous, const std::vector<double> &current)
{
    double sum = 0;
    for (size_t bin = 0; bin < current.size(); ++bin)
        sum += std::max(0.0, current[bin] - previous[bin]);
    return sum;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

struct Scores
{
    double lagMs = 0;
    double pitchErrorCents = 0;
    double grossPitchErrors = 0; // share of frames
    double voicingKept = 0;      // share of voiced input frames
    double spectralDistanceDb = 0;
    double fluxRatio = 0;
    double envelopeCorrelation = 0;
    double levelRippleDb = 0;
    double dropoutsPerSecond = 0;
};

// Output frames centred every 10 ms; output time t compares with input time (t - lag) × rate.
Scores score(const std::vector<float> &input, const std::vector<float> &output, double rate)
{
    const qsizetype frames = qsizetype(output.size()) / hop - 4;
    const auto inputCentre = [rate](qsizetype frame, double lag) { return (double(frame * hop) - lag) * rate; };
    const auto envelopeCorrelation = [&](double lag) {
        std::vector<double> in, out;
        for (qsizetype frame = 4; frame < frames; ++frame) {
            const double inputLevel = decibels(power(input, inputCentre(frame, lag), qsizetype(levelWindow * rate)));
            if (inputLevel < silenceDb)
                continue;
            in.push_back(inputLevel);
            out.push_back(decibels(power(output, double(frame * hop), levelWindow)));
        }
        double meanIn = 0, meanOut = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            meanIn += in[i] / double(in.size());
            meanOut += out[i] / double(out.size());
        }
        double covariance = 0, varianceIn = 0, varianceOut = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            covariance += (in[i] - meanIn) * (out[i] - meanOut);
            varianceIn += (in[i] - meanIn) * (in[i] - meanIn);
            varianceOut += (out[i] - meanOut) * (out[i] - meanOut);
        }
        return covariance / std::sqrt(varianceIn * varianceOut + 1e-12);
    };

    Scores scores;
    double lag = 0;
    double bestCorrelation = -2;
    for (qsizetype shift = -50; shift <= 50; ++shift) {
        const double correlation = envelopeCorrelation(double(shift) * sampleRate / 1000.0);
        if (correlation > bestCorrelation) {
            bestCorrelation = correlation;
            lag = double(shift) * sampleRate / 1000.0;
        }
    }
    scores.lagMs = lag * 1000.0 / sampleRate;
    scores.envelopeCorrelation = bestCorrelation;

    std::vector<double> pitchErrors;
    qsizetype voicedInput = 0, voicedBoth = 0, gross = 0, loud = 0, dropouts = 0;
    double distanceSum = 0, fluxIn = 0, fluxOut = 0, differenceSum = 0, differenceSquares = 0;
    std::vector<double> previousIn, previousOut;
    for (qsizetype frame = 4; frame < frames; ++frame) {
        const double outCentre = double(frame * hop);
        const double inCentre = inputCentre(frame, lag);
        const double inputLevel = decibels(power(input, inCentre, qsizetype(levelWindow * rate)));
        const std::vector<double> spectrumIn = spectrum(input, inCentre);
        const std::vector<double> spectrumOut = spectrum(output, outCentre);
        if (!previousIn.empty()) {
            fluxIn += flux(previousIn, spectrumIn);
            fluxOut += flux(previousOut, spectrumOut);
        }
        previousIn = spectrumIn;
        previousOut = spectrumOut;
        if (inputLevel < silenceDb)
            continue;

        ++loud;
        const double difference = decibels(power(output, outCentre, levelWindow)) - inputLevel;
        differenceSum += difference;
        differenceSquares += difference * difference;
        if (difference <= -6)
            ++dropouts;
        // Bins more than 50 dB below the frame's peak are noise floor: heard
        // as nothing, they would otherwise dominate a log distance.
        const double floor = *std::max_element(spectrumIn.begin(), spectrumIn.end()) * std::pow(10.0, -50.0 / 20);
        double distance = 0;
        for (size_t bin = 0; bin < spectrumIn.size(); ++bin) {
            const double d = 20 * std::log10(std::max(spectrumOut[bin], floor) / std::max(spectrumIn[bin], floor));
            distance += d * d;
        }
        distanceSum += std::sqrt(distance / double(spectrumIn.size()));

        const std::optional<double> inputPitch = pitch(input, inCentre);
        if (!inputPitch)
            continue;
        ++voicedInput;
        const std::optional<double> outputPitch = pitch(output, outCentre);
        if (!outputPitch)
            continue;
        ++voicedBoth;
        const double cents = std::abs(1200 * std::log2(*outputPitch / *inputPitch));
        pitchErrors.push_back(cents);
        if (cents > 50)
            ++gross;
    }
    const double meanDifference = differenceSum / double(loud);
    scores.pitchErrorCents = median(pitchErrors);
    scores.grossPitchErrors = double(gross) / double(std::max<qsizetype>(1, voicedBoth));
    scores.voicingKept = double(voicedBoth) / double(std::max<qsizetype>(1, voicedInput));
    scores.spectralDistanceDb = distanceSum / double(loud);
    scores.fluxRatio = fluxOut / fluxIn;
    scores.levelRippleDb = std::sqrt(differenceSquares / double(loud) - meanDifference * meanDifference);
    scores.dropoutsPerSecond = double(dropouts) / (double(output.size()) / sampleRate);
    return scores;
}

Scores &operator+=(Scores &sum, const Scores &s)
{
    sum.lagMs += s.lagMs;
    sum.pitchErrorCents += s.pitchErrorCents;
    sum.grossPitchErrors += s.grossPitchErrors;
    sum.voicingKept += s.voicingKept;
    sum.spectralDistanceDb += s.spectralDistanceDb;
    sum.fluxRatio += s.fluxRatio;
    sum.envelopeCorrelation += s.envelopeCorrelation;
    sum.levelRippleDb += s.levelRippleDb;
    sum.dropoutsPerSecond += s.dropoutsPerSecond;
    return sum;
}

Scores operator/(Scores s, double count)
{
    for (double *value : {&s.lagMs, &s.pitchErrorCents, &s.grossPitchErrors, &s.voicingKept, &s.spectralDistanceDb,
                          &s.fluxRatio, &s.envelopeCorrelation, &s.levelRippleDb, &s.dropoutsPerSecond})
        *value /= count;
    return s;
}

void print(double rate, const Scores &s)
{
    std::printf("%4.2f  lag %5.1f ms  pitch %5.1f cents, %5.1f %% gross, %5.1f %% voicing kept  "
                "spectrum %5.2f dB, flux x%4.2f  envelope r %5.3f, ripple %4.2f dB, %5.2f dropouts/s\n",
                rate, s.lagMs, s.pitchErrorCents, 100 * s.grossPitchErrors, 100 * s.voicingKept, s.spectralDistanceDb,
                s.fluxRatio, s.envelopeCorrelation, s.levelRippleDb, s.dropoutsPerSecond);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QStringList voices{QStringLiteral("en-us"), QStringLiteral("en-gb-x-rp"), QStringLiteral("en-us+f3")};
    const double rates[] = {1.25, 1.5, 2.0};
    Scores sums[std::size(rates)];
    for (const QString &voice : voices) {
        const std::vector<float> input = speech(voice, folder);
        if (input.empty()) {
            std::fprintf(stderr, "espeak-ng or sox failed for voice %s\n", qPrintable(voice));
            return 1;
        }
        std::printf("%s: %.1f s of speech\n", qPrintable(voice), double(input.size()) / sampleRate);
        for (size_t r = 0; r < std::size(rates); ++r) {
            const Scores scores = score(input, stretched(input, rates[r]), rates[r]);
            print(rates[r], scores);
            sums[r] += scores;
        }
    }
    std::printf("mean over the voices:\n");
    for (size_t r = 0; r < std::size(rates); ++r)
        print(rates[r], sums[r] / double(voices.size()));
    return 0;
}
