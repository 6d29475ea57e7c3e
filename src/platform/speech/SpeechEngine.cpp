/*
 * Transcribes audio held in memory or in a file with a speech model loaded from a folder. Either
 * way the audio is cut into windows, and transcribeWindows() takes each through features, encoder
 * and decoder on a few threads, returning the results in audio order. The model is shared by all
 * calls on an engine, and so are the workers, until the thread count changes. The async forms run
 * the blocking ones off the calling thread and keep alive what these borrow.
 */
#include "SpeechEngine.h"

#include "Cancellation.h"
#include "CompressionRatio.h"
#include "MelSpectrogram.h"
#include "SpeechAudioReader.h"
#include "SpeechWorkers.h"
#include "Tokenizer.h"
#include "VoiceActivity.h"
#include "WhisperDecoder.h"
#include "WhisperEncoder.h"
#include "WhisperModelFile.h"
#include "WhisperWeights.h"
#include "WindowDecoder.h"
#include "WindowTurns.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OffThread.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cblas.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel {

const QString SpeechEngine::defaultModelName = QStringLiteral("openai_whisper-tiny.en");

// The order of the members matters: the weights are bound to the file, and the features and the
// encoder are built from the weights. Members are built in this order and destroyed in reverse, so
// the file outlives those that draw on it.
struct SpeechEngine::Model
{
    explicit Model(const QString &path)
        : file(path)
        , weights(WhisperWeights::bind(file))
        , tokenizer(Tokenizer::fromModel(file))
        , mel(weights)
        , encoder(weights)
    {
    }

    WhisperModelFile file;
    WhisperWeights weights;
    Tokenizer tokenizer;
    MelSpectrogram mel;
    WhisperEncoder encoder;
};

namespace {

bool isPlainName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The pattern admits no slash, so a name stays a single path component. "." and ".." would
    // match it and are refused separately.
    return allowed.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

// Larger Whisper models transcribe better: rank by size in the name.
int sizeRank(const QString &name)
{
    // Ranks run from 5 for "large" to 1 for "tiny", so "openai_whisper-tiny.en" gets 1; a name
    // with none of these words gets 0 and sorts last.
    static const char *sizes[] = {"large", "medium", "small", "base", "tiny"};
    for (int i = 0; i < 5; ++i)
        if (name.contains(QLatin1String(sizes[i])))
            return 5 - i;
    return 0;
}

// Decoders shared by all transcriptions on an engine: one window decodes
// while the next is encoded, and a concurrent transcription's window can
// decode meanwhile. Each holds about 25 MB.
constexpr int decoderCount = 2;
// Samples read from a file at a time.
constexpr long long readPiece = 1 << 16;

// A file that decodes to no sample at all: nothing to transcribe, which is
// an error, not an empty transcript.
AppError noAudioIn(const QString &path)
{
    return AppError(errorDomain::audioDecoder, -1, QStringLiteral("no audio in %1").arg(QFileInfo(path).fileName()));
}

// Every core, or QUORVEL_SPEECH_THREADS when set: test runs that start
// several engines at once on a shared machine give each a few threads, where
// a thread per core each would only wait for the others.
int hardwareThreads()
{
    bool isNumber = false;
    const int chosen = qEnvironmentVariableIntValue("QUORVEL_SPEECH_THREADS", &isNumber);
    if (isNumber && chosen > 0)
        return chosen;
    // hardware_concurrency() may return 0 when the count is unknown; at least one thread is
    // needed.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

// A folder counts as a model when its model file exists; the contents are not looked at until
// load(). A missing models folder gives an empty list.
QStringList SpeechEngine::availableModels(const QString &modelsFolder)
{
    QStringList models;
    for (const QString &name : QDir(modelsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (isPlainName(name)
            && QFileInfo(modelsFolder + QLatin1Char('/') + name + QLatin1Char('/')
                         + QLatin1String(WhisperModelFile::fileName))
                   .isFile())
            models.append(name);
    // A stable sort keeps the directory listing's name order among models of equal rank.
    std::stable_sort(models.begin(), models.end(),
                     [](const QString &a, const QString &b) { return sizeRank(a) > sizeRank(b); });
    return models;
}

QString SpeechEngine::recommendedModel(const QString &modelsFolder)
{
    const QStringList models = availableModels(modelsFolder);
    // With nothing installed this still names a model, and load() then fails with the message that
    // says how to install it.
    return models.isEmpty() ? defaultModelName : models.first();
}

// The name is checked before it becomes part of a path, and the file before the model is built, so
// both mistakes get a plain message. The OpenBLAS setting holds for the whole process, not just
// this engine.
std::shared_ptr<SpeechEngine> SpeechEngine::load(const QString &modelsFolder, const QString &modelName)
{
    if (!isPlainName(modelName))
        throw AppError(errorDomain::speechEngine, -1,
                       QStringLiteral("Invalid speech model name: \"%1\"").arg(modelName));
    const QString path =
        modelsFolder + QLatin1Char('/') + modelName + QLatin1Char('/') + QLatin1String(WhisperModelFile::fileName);
    if (!QFileInfo(path).isFile())
        throw AppError(errorDomain::speechEngine, -1,
                       QStringLiteral("Speech model \"%1\" is not installed in %2 (scripts/setup-model.sh installs it)")
                           .arg(modelName, modelsFolder));
    // The engine shares its work out over its own threads; OpenBLAS threads
    // on top of them would only compete.
    openblas_set_num_threads(1);
    return std::shared_ptr<SpeechEngine>(new SpeechEngine(modelName, std::make_unique<Model>(path)));
}

// The async forms are plain functions, not coroutines: the work's lambda must
// not be made inside a coroutine body (GCC 12 can lose its captures).
QCoro::Task<std::shared_ptr<SpeechEngine>> SpeechEngine::loadAsync(QString modelsFolder, QString modelName)
{
    return runOffThread([modelsFolder, modelName] { return load(modelsFolder, modelName); });
}

SpeechEngine::SpeechEngine(QString modelName, std::unique_ptr<Model> model)
    : m_modelName(std::move(modelName))
    , m_model(std::move(model))
    , m_threadCount(hardwareThreads())
{
}

SpeechEngine::~SpeechEngine() = default;

// Zero or a negative count goes back to the default. The change is picked up when workers() is
// next called; a transcription already running keeps the workers it has.
void SpeechEngine::setThreadCount(int threads)
{
    m_threadCount = threads > 0 ? threads : hardwareThreads();
}

void SpeechEngine::setBeamWidth(int beams)
{
    // 0 beams becomes 1, and more than the workers' maximum becomes that maximum.
    m_beamWidth = std::clamp(beams, 1, SpeechWorkers::maxSequences);
}

// Holds the whole recording in memory, unlike transcribeFile(). Cancellation is looked at after
// each piece, about 4.1 s of audio (65536 / 16000).
std::vector<float> SpeechEngine::loadAudioSamples(const QString &path, const std::atomic_bool *cancelled)
{
    SpeechAudioReader reader(path);
    std::vector<float> samples;
    while (reader.read(samples, readPiece) > 0)
        throwIfCancelled(cancelled);
    if (samples.empty())
        throw noAudioIn(path);
    return samples;
}

QCoro::Task<std::vector<float>> SpeechEngine::loadAudioSamplesAsync(QString path)
{
    // The path is captured by value because the work can outlast this function's parameters.
    return runOffThread([path] { return loadAudioSamples(path); });
}

// Makes the workers on first use, and anew when the thread count has changed. The old set lives on
// through the shared pointers of the transcriptions still using it.
std::shared_ptr<SpeechWorkers> SpeechEngine::workers() const
{
    std::lock_guard lock(m_workersMutex);
    if (!m_workers || m_workers->threads() != m_threadCount)
        m_workers = std::make_shared<SpeechWorkers>(m_model->weights, m_threadCount, decoderCount);
    return m_workers;
}

std::vector<TranscriptionResult> SpeechEngine::transcribe(std::span<const float> samples,
                                                          const DecodingOptions &options,
                                                          const ProgressCallback &progress,
                                                          const std::atomic_bool *cancelled) const
{
    const long long windowSamples = m_model->weights.config.windowSamples();
    const auto windows = options.chunkingStrategy == DecodingOptions::Chunking::VoiceActivity
        ? VoiceActivity::windows(samples, sampleRate, windowSamples)
        : VoiceActivity::fixedWindows((long long)samples.size(), windowSamples);
    return transcribeWindows(
        windows,
        [samples](long long begin, long long end) {
            // Each window gets its own copy, so `begin` and `end` must lie within `samples`.
            return std::vector<float>(samples.begin() + begin, samples.begin() + end);
        },
        options, progress, cancelled);
}

// Windows borrow decoders in audio order (so that one transcription's
// later windows can never hold every decoder while an earlier one waits),
// are encoded as soon as they have one, and are decoded in audio order, each
// after the text of the one before, which it reads as its context.
std::vector<TranscriptionResult> SpeechEngine::transcribeWindows(const std::vector<VoiceActivity::Window> &windows,
                                                                 const WindowAudio &audio,
                                                                 const DecodingOptions &options,
                                                                 const ProgressCallback &progress,
                                                                 const std::atomic_bool *cancelled) const
{
    if (windows.empty())
        return {};
    // Held for the whole run, so a changed thread count cannot take the workers away midway.
    const std::shared_ptr<SpeechWorkers> shared = workers();
    const WindowDecoder windowDecoder(m_model->tokenizer, m_model->weights.config, options, m_beamWidth);
    WindowTurns turns;
    // One slot per window, written only by the thread that took that index and read after all
    // threads have joined, so it needs no lock.
    std::vector<std::optional<TranscriptionResult>> perWindow(windows.size());
    std::atomic_int nextWindow = 0;
    const auto work = [&] {
        // The atomic increment gives each thread a different index, in audio order, until the
        // windows run out.
        for (int i = nextWindow++; i < int(windows.size()); i = nextWindow++) {
            try {
                const auto &window = windows[std::size_t(i)];
                // The order of these steps matters. The audio is fetched before borrowed(i) lets
                // the next window go ahead, so the calls to audio() come one at a time and in
                // order; transcribeFile() relies on this, as its reader and buffer have no lock.
                turns.waitUntilBorrowed(i);
                auto lease = shared->borrowDecoder();
                const std::vector<float> samples = audio(window.begin, window.end);
                turns.borrowed(i);
                throwIfCancelled(cancelled);
                const auto features = m_model->mel.compute(samples, shared->team());
                // The encoder's output goes to the decoder inside the callback, while the
                // workspace is still lent to this thread.
                shared->encode([&](WhisperEncoder::Workspace &workspace) {
                    lease.decoder().setAudio(m_model->encoder.encode(features, shared->team(), workspace));
                });
                // Only decoding waits for the window before; features and encoding are done by
                // then, which is where the overlap between windows saves time.
                const std::vector<int> context = turns.waitUntilDecoded(i);
                // The progress callback is passed on from whichever thread decodes the window, so
                // it must not count on running on the caller's.
                auto result = windowDecoder.decode(lease.decoder(), i, context, progress, cancelled);
                if (result && !result->text.isEmpty()) {
                    // Sample positions become seconds from the start of the audio: a window
                    // beginning at sample 480000 starts at 30 s.
                    result->start = double(window.begin) / sampleRate;
                    result->end = double(window.end) / sampleRate;
                }
                // Reported for a window without a result too, since the next one waits for it. It
                // must come before the move below, which empties the result it points to.
                turns.decoded(i, result ? &*result : nullptr);
                if (result && !result->text.isEmpty())
                    perWindow[std::size_t(i)] = std::move(result);
            } catch (...) {
                // An exception leaving a std::thread's function would end the program, so it is
                // handed over here and thrown again on the calling thread after the join.
                turns.fail(std::current_exception());
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread works as well, so at most three run: two windows start one helper, five
    // start two, and a single window starts none.
    for (int helper = 1; helper < std::min(decoderCount + 1, int(windows.size())); ++helper)
        helpers.emplace_back(work);
    work();
    for (auto &helper : helpers)
        helper.join();
    // Must come after the joins, because the helpers use this function's local variables by
    // reference.
    turns.rethrow();

    std::vector<TranscriptionResult> results;
    // Windows that gave no text left their slot empty and are skipped; the rest keep their audio
    // order.
    for (auto &result : perWindow)
        if (result)
            results.push_back(std::move(*result));
    return results;
}

// Reads the file twice, so that a long recording need not be held in memory: the first pass
// measures levels and length to place the windows, the second fetches the samples window by
// window.
std::vector<TranscriptionResult> SpeechEngine::transcribeFile(const QString &path, const DecodingOptions &options,
                                                              const ProgressCallback &progress,
                                                              const std::atomic_bool *cancelled) const
{
    const long long windowSamples = m_model->weights.config.windowSamples();
    std::vector<VoiceActivity::Window> windows;
    {
        SpeechAudioReader reader(path);
        VoiceActivity::Levels levels(sampleRate);
        std::vector<float> piece;
        // read() appends, so the piece is emptied before each round; otherwise earlier samples
        // would be measured again.
        for (piece.clear(); reader.read(piece, readPiece) > 0; piece.clear()) {
            throwIfCancelled(cancelled);
            levels.add(piece);
        }
        if (levels.sampleCount() == 0)
            throw noAudioIn(path);
        windows = options.chunkingStrategy == DecodingOptions::Chunking::VoiceActivity
            ? VoiceActivity::windows(levels, windowSamples)
            : VoiceActivity::fixedWindows(levels.sampleCount(), windowSamples);
    }
    // Windows ask for their audio in order: keep only what is not yet asked for.
    SpeechAudioReader reader(path);
    std::vector<float> buffer; // samples from bufferStart on
    long long bufferStart = 0;
    const auto dropBefore = [&](long long position) {
        // Clamped at both ends: a position already passed drops nothing, and one beyond the buffer
        // drops all of it. With 65536 samples buffered from 0 and a window at 70000, all are
        // dropped and bufferStart becomes 65536; after the next piece another 4464 go.
        const long long unused = std::clamp<long long>(position - bufferStart, 0, (long long)buffer.size());
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(unused));
        bufferStart += unused;
    };
    return transcribeWindows(
        windows,
        [&](long long begin, long long end) {
            dropBefore(begin);
            // Dropping after each piece keeps a long gap between windows from piling up in the
            // buffer.
            while (bufferStart + (long long)buffer.size() < end && reader.read(buffer, readPiece) > 0)
                dropBefore(begin);
            // Should the audio end before the window does, the window gets what there is, or
            // nothing.
            const long long available = std::min(end, bufferStart + (long long)buffer.size()) - begin;
            if (available <= 0)
                return std::vector<float>();
            // `begin` must not lie before bufferStart, as dropped samples cannot be read again.
            // The buffer keeps this window's samples, so the next may overlap it.
            const auto from = buffer.begin() + std::ptrdiff_t(begin - bufferStart);
            return std::vector<float>(from, from + std::ptrdiff_t(available));
        },
        options, progress, cancelled);
}

QCoro::Task<std::vector<TranscriptionResult>>
SpeechEngine::transcribeFileAsync(QString path, DecodingOptions options, ProgressCallback progress,
                                  std::shared_ptr<std::atomic_bool> cancelled) const
{
    // `self` keeps the engine alive until the work ends, even if the caller lets go of it; this
    // needs an engine owned by a shared_ptr, as load() returns. The cancel flag is shared for the
    // same reason.
    return runOffThread([self = shared_from_this(), path, options = std::move(options), progress = std::move(progress),
                         cancelled] { return self->transcribeFile(path, options, progress, cancelled.get()); });
}

QCoro::Task<std::vector<TranscriptionResult>>
SpeechEngine::transcribeAsync(std::vector<float> samples, DecodingOptions options, ProgressCallback progress,
                              std::shared_ptr<std::atomic_bool> cancelled) const
{
    // The samples move into the closure because transcribe() only views them through a span.
    return runOffThread([self = shared_from_this(), samples = std::move(samples), options = std::move(options),
                         progress = std::move(progress),
                         cancelled] { return self->transcribe(samples, options, progress, cancelled.get()); });
}

// Expects results in audio order, since the start comes from the first and the end from the last.
// No results give an empty text and a compression ratio of 0.
TranscriptionResult SpeechEngine::merge(const std::vector<TranscriptionResult> &results)
{
    TranscriptionResult merged;
    QStringList texts;
    double logProbabilities = 0;
    for (const auto &result : results) {
        texts.append(result.text);
        merged.tokens.insert(merged.tokens.end(), result.tokens.begin(), result.tokens.end());
        logProbabilities += result.averageLogProbability;
        // The highest value stands for the whole, so one doubtful window is not averaged away; the
        // temperature is treated likewise.
        merged.noSpeechProbability = std::max(merged.noSpeechProbability, result.noSpeechProbability);
        merged.temperature = std::max(merged.temperature, result.temperature);
        merged.fallbacks += result.fallbacks;
    }
    merged.text = texts.join(QLatin1Char(' '));
    if (!results.empty()) {
        merged.start = results.front().start;
        merged.end = results.back().end;
        // A plain mean over the windows, whatever their token counts: -0.2 and -0.6 give -0.4.
        merged.averageLogProbability = logProbabilities / double(results.size());
    }
    // Computed afresh over the joined tokens, so repetition across windows counts as well.
    merged.compressionRatio = compressionRatio(merged.tokens);
    return merged;
}

double SpeechEngine::compressionRatio(std::span<const int> tokens)
{
    // The qualification is needed: the bare name would find this member and call itself without
    // end.
    return quorvel::compressionRatio(tokens);
}

} // namespace quorvel
