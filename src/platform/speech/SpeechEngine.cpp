#include "SpeechEngine.h"

#include "CompressionRatio.h"
#include "MelSpectrogram.h"
#include "Tokenizer.h"
#include "VoiceActivity.h"
#include "WhisperDecoder.h"
#include "WhisperEncoder.h"
#include "WhisperModelFile.h"
#include "WhisperWeights.h"
#include "WindowDecoder.h"
#include "WorkerTeam.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/system/AppError.h"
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

const QString errorDomain = QStringLiteral("SpeechEngine");

bool isPlainName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return allowed.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

// Larger Whisper models transcribe better: rank by size in the name.
int sizeRank(const QString &name)
{
    static const char *sizes[] = {"large", "medium", "small", "base", "tiny"};
    for (int i = 0; i < 5; ++i)
        if (name.contains(QLatin1String(sizes[i])))
            return 5 - i;
    return 0;
}

int hardwareThreads()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

QStringList SpeechEngine::availableModels(const QString &modelsFolder)
{
    QStringList models;
    for (const QString &name : QDir(modelsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (isPlainName(name) && QFileInfo(modelsFolder + QLatin1Char('/') + name + QLatin1Char('/')
                                           + QLatin1String(WhisperModelFile::fileName))
                                     .isFile())
            models.append(name);
    std::stable_sort(models.begin(), models.end(),
                     [](const QString &a, const QString &b) { return sizeRank(a) > sizeRank(b); });
    return models;
}

QString SpeechEngine::recommendedModel(const QString &modelsFolder)
{
    const QStringList models = availableModels(modelsFolder);
    return models.isEmpty() ? defaultModelName : models.first();
}

std::shared_ptr<SpeechEngine> SpeechEngine::load(const QString &modelsFolder, const QString &modelName)
{
    if (!isPlainName(modelName))
        throw AppError(errorDomain, -1, QStringLiteral("Invalid speech model name: \"%1\"").arg(modelName));
    const QString path = modelsFolder + QLatin1Char('/') + modelName + QLatin1Char('/')
                         + QLatin1String(WhisperModelFile::fileName);
    if (!QFileInfo(path).isFile())
        throw AppError(errorDomain, -1,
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

void SpeechEngine::setThreadCount(int threads)
{
    m_threadCount = threads > 0 ? threads : hardwareThreads();
}

std::vector<float> SpeechEngine::loadAudioSamples(const QString &path, const std::atomic_bool *cancelled)
{
    return AudioDecoder::decodeFile(path, sampleRate, 1, cancelled);
}

QCoro::Task<std::vector<float>> SpeechEngine::loadAudioSamplesAsync(QString path)
{
    return runOffThread([path] { return loadAudioSamples(path); });
}

std::vector<TranscriptionResult> SpeechEngine::transcribe(std::span<const float> samples,
                                                          const DecodingOptions &options,
                                                          const ProgressCallback &progress,
                                                          const std::atomic_bool *cancelled) const
{
    const WhisperConfig &config = m_model->weights.config;
    const long long windowSamples = config.windowSamples();
    const auto windows = options.chunkingStrategy == DecodingOptions::Chunking::VoiceActivity
                             ? VoiceActivity::windows(samples, sampleRate, windowSamples)
                             : VoiceActivity::fixedWindows((long long)samples.size(), windowSamples);
    if (windows.empty())
        return {};
    const int workers = std::clamp(std::min({options.concurrentWorkerCount, m_threadCount, int(windows.size())}), 1,
                                   int(windows.size()));
    const int teamSize = std::max(1, m_threadCount / workers);

    std::vector<std::optional<TranscriptionResult>> perWindow(windows.size());
    std::atomic_int nextWindow = 0;
    std::atomic_bool failed = false;
    std::mutex errorMutex;
    std::exception_ptr firstError;

    // Each worker encodes and decodes its windows with its share of the
    // threads. (Encoding windows one at a time with all threads saves a
    // little memory but lost about a fifth of the speed on a busy machine:
    // every step of the encoder waits for its slowest thread.)
    const auto work = [&] {
        try {
            WorkerTeam team(teamSize);
            WhisperDecoder decoder(m_model->weights, team);
            WhisperEncoder::Workspace workspace;
            const WindowDecoder windowDecoder(m_model->tokenizer, config, options);
            for (int i = nextWindow++; i < int(windows.size()) && !failed; i = nextWindow++) {
                const auto &window = windows[size_t(i)];
                const auto audio = samples.subspan(size_t(window.begin), size_t(window.end - window.begin));
                decoder.setAudio(m_model->encoder.encode(m_model->mel.compute(audio, team), team, workspace));
                auto result = windowDecoder.decode(decoder, i, progress, cancelled);
                if (result && !result->text.isEmpty()) {
                    result->start = double(window.begin) / sampleRate;
                    result->end = double(window.end) / sampleRate;
                    perWindow[size_t(i)] = std::move(result);
                }
            }
        } catch (...) {
            failed = true;
            std::lock_guard lock(errorMutex);
            if (!firstError)
                firstError = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int worker = 1; worker < workers; ++worker)
        helpers.emplace_back(work);
    work();
    for (auto &helper : helpers)
        helper.join();
    if (firstError)
        std::rethrow_exception(firstError);

    std::vector<TranscriptionResult> results;
    for (auto &result : perWindow)
        if (result)
            results.push_back(std::move(*result));
    return results;
}

QCoro::Task<std::vector<TranscriptionResult>> SpeechEngine::transcribeAsync(std::vector<float> samples,
                                                                           DecodingOptions options,
                                                                           ProgressCallback progress,
                                                                           std::shared_ptr<std::atomic_bool> cancelled) const
{
    return runOffThread([self = shared_from_this(), samples = std::move(samples), options = std::move(options),
                         progress = std::move(progress), cancelled] {
        return self->transcribe(samples, options, progress, cancelled.get());
    });
}

TranscriptionResult SpeechEngine::merge(const std::vector<TranscriptionResult> &results)
{
    TranscriptionResult merged;
    QStringList texts;
    double logProbabilities = 0;
    for (const auto &result : results) {
        texts.append(result.text);
        merged.tokens.insert(merged.tokens.end(), result.tokens.begin(), result.tokens.end());
        logProbabilities += result.averageLogProbability;
        merged.noSpeechProbability = std::max(merged.noSpeechProbability, result.noSpeechProbability);
        merged.temperature = std::max(merged.temperature, result.temperature);
        merged.fallbacks += result.fallbacks;
    }
    merged.text = texts.join(QLatin1Char(' '));
    if (!results.empty()) {
        merged.start = results.front().start;
        merged.end = results.back().end;
        merged.averageLogProbability = logProbabilities / double(results.size());
    }
    merged.compressionRatio = compressionRatio(merged.tokens);
    return merged;
}

double SpeechEngine::compressionRatio(std::span<const int> tokens)
{
    return quorvel::compressionRatio(tokens);
}

} // namespace quorvel
