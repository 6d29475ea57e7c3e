#pragma once

#include "DecodingOptions.h"
#include "TranscriptionProgress.h"
#include "TranscriptionResult.h"
#include "VoiceActivity.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace quorvel {

class SpeechWorkers;
class WhisperModelFile;

// The on-device speech-to-text engine: a Whisper model from the models
// folder, run on the CPU (OpenBLAS).
//
// The synchronous calls block and may run on any thread (tests, tools and
// the asynchronous wrappers use them); the app uses the asynchronous ones,
// which run on the thread pool and resume on the caller's thread, so the
// main thread never waits. Failures are AppError (domain "SpeechEngine",
// or "AudioDecoder" for unreadable audio).
//
// A model is a folder <models folder>/<model name>/ holding model.qwt, the
// converted model written by tools/convert-whisper-model. Names follow the
// "openai_whisper-<size>[.en]" convention.
class SpeechEngine : public std::enable_shared_from_this<SpeechEngine>
{
public:
    static constexpr int sampleRate = 16000;
    // The model the setup installs and the default when none is present.
    static const QString defaultModelName;

    // The models present in `modelsFolder`, best first.
    static QStringList availableModels(const QString &modelsFolder);
    // The best model present, or the default model when there is none.
    static QString recommendedModel(const QString &modelsFolder);

    // Maps the model and checks it; `modelName` must be a plain folder name.
    static std::shared_ptr<SpeechEngine> load(const QString &modelsFolder, const QString &modelName);
    static QCoro::Task<std::shared_ptr<SpeechEngine>> loadAsync(QString modelsFolder, QString modelName);

    ~SpeechEngine();

    const QString &modelName() const { return m_modelName; }

    // Threads of the engine's worker pool (all cores unless set), which
    // every transcription on this engine shares; set it before transcribing.
    int threadCount() const { return m_threadCount; }
    void setThreadCount(int threads);

    // Beams of the search at temperature 0 (5 unless set, at most 8); 1
    // picks the most likely token at every step. Set it before transcribing.
    int beamWidth() const { return m_beamWidth; }
    void setBeamWidth(int beams);

    // The audio of any file FFmpeg reads, as 16 kHz mono samples (channels
    // averaged, other rates converted with a steep low-pass filter), from
    // the start to the end of the file. A file without a single sample is an
    // AppError (domain "AudioDecoder", "no audio in <file name>").
    static std::vector<float> loadAudioSamples(const QString &path, const std::atomic_bool *cancelled = nullptr);
    static QCoro::Task<std::vector<float>> loadAudioSamplesAsync(QString path);

    // Transcribes 16 kHz mono samples: one result per window that holds
    // speech, in audio order. `progress` is called from worker threads, so
    // it must be thread-safe; `cancelled` ends the run with an AppError.
    // Several transcriptions may run on one engine at once: they share its
    // threads and a fixed number of decoders, and their results are those
    // each would have on its own.
    std::vector<TranscriptionResult> transcribe(std::span<const float> samples, const DecodingOptions &options = {},
                                                const ProgressCallback &progress = {},
                                                const std::atomic_bool *cancelled = nullptr) const;
    QCoro::Task<std::vector<TranscriptionResult>>
    transcribeAsync(std::vector<float> samples, DecodingOptions options = {}, ProgressCallback progress = {},
                    std::shared_ptr<std::atomic_bool> cancelled = {}) const;

    // Transcribes a file without holding its audio: it is read once to find
    // the windows and once more window by window, so memory does not grow
    // with the recording's length. The results, and the error for a file
    // without audio, are those of transcribe() on loadAudioSamples(path).
    std::vector<TranscriptionResult> transcribeFile(const QString &path, const DecodingOptions &options = {},
                                                    const ProgressCallback &progress = {},
                                                    const std::atomic_bool *cancelled = nullptr) const;
    QCoro::Task<std::vector<TranscriptionResult>>
    transcribeFileAsync(QString path, DecodingOptions options = {}, ProgressCallback progress = {},
                        std::shared_ptr<std::atomic_bool> cancelled = {}) const;

    // One result from several: texts joined with single spaces.
    static TranscriptionResult merge(const std::vector<TranscriptionResult> &results);
    // Size of the tokens as 32-bit integers divided by the size of their zlib compression.
    static double compressionRatio(std::span<const int> tokens);

private:
    struct Model;
    // The audio of samples [begin, end); asked for window by window in audio order.
    using WindowAudio = std::function<std::vector<float>(long long begin, long long end)>;

    SpeechEngine(QString modelName, std::unique_ptr<Model> model);
    std::shared_ptr<SpeechWorkers> workers() const;
    std::vector<TranscriptionResult> transcribeWindows(const std::vector<VoiceActivity::Window> &windows,
                                                       const WindowAudio &audio, const DecodingOptions &options,
                                                       const ProgressCallback &progress,
                                                       const std::atomic_bool *cancelled) const;

    QString m_modelName;
    std::unique_ptr<Model> m_model;
    int m_threadCount;
    int m_beamWidth = 5;
    mutable std::mutex m_workersMutex;
    mutable std::shared_ptr<SpeechWorkers> m_workers;
};

} // namespace quorvel
