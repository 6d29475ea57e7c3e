/*
 * Turns the engine's audio loading and transcription into tasks that a coroutine can await.
 * Loading is a plain blocking call, so it is handed to runOffThread(); transcription is already
 * asynchronous in the engine and is only awaited and merged.
 */
#include "OnDeviceTranscriber.h"

#include "platform/speech/SpeechEngine.h"
#include "platform/system/OffThread.h"

#include <functional>

namespace quorvel {

namespace {

std::function<std::vector<float>()> loadJob(QString path, std::shared_ptr<std::atomic_bool> cancelled)
{
    // The job owns the flag's shared pointer, so the raw pointer given to the engine stays valid
    // while the job runs, even if the run has let go of it.
    return [path = std::move(path), cancelled = std::move(cancelled)] {
        return SpeechEngine::loadAudioSamples(path, cancelled.get());
    };
}

// Parameters are taken by value: the coroutine frame then keeps the engine alive across the await.
QCoro::Task<QString> transcribeWith(std::shared_ptr<SpeechEngine> engine, std::vector<float> samples,
                                    ProgressCallback progress, std::shared_ptr<std::atomic_bool> cancelled)
{
    auto transcribing =
        engine->transcribeAsync(std::move(samples), DecodingOptions{}, std::move(progress), std::move(cancelled));
    const std::vector<TranscriptionResult> results = co_await std::move(transcribing);
    co_return SpeechEngine::merge(results).text;
}

} // namespace

QCoro::Task<std::vector<float>> OnDeviceTranscriber::loadSamples(QString path,
                                                                 std::shared_ptr<std::atomic_bool> cancelled)
{
    return runOffThread(loadJob(std::move(path), std::move(cancelled)));
}

QCoro::Task<QString> OnDeviceTranscriber::transcribe(std::shared_ptr<SpeechEngine> engine, std::vector<float> samples,
                                                     ProgressCallback progress,
                                                     std::shared_ptr<std::atomic_bool> cancelled)
{
    return transcribeWith(std::move(engine), std::move(samples), std::move(progress), std::move(cancelled));
}

} // namespace quorvel
