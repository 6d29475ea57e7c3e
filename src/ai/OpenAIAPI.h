#pragma once

#include "platform/providers/ChatCompletionsService.h"
#include "platform/providers/TranscriptionService.h"
#include "platform/system/AppError.h"

#include <QImage>

namespace quorvel {

// The client of the catalogue models routed to OpenAI ("gpt-6-luna",
// "gpt-6.1-sol") and to DeepSeek ("deepseek-flash", "deepseek-v4-pro"):
// their streamed chat, and OpenAI transcription.
class OpenAIAPI
{
public:
    using TextHandler = std::function<void(const QString &text)>;
    using CompletionHandler = std::function<void()>;
    using ErrorHandler = std::function<void(const AppError &error)>;

    explicit OpenAIAPI(const ProviderSettings &settings);

    const ChatCompletionsService &openAIService() const { return m_openAIService; }
    const ChatCompletionsService &deepSeekService() const { return m_deepSeekService; }

    // The transcript of the audio file by "gpt-transcribe", unchanged (the
    // empty text included). When OpenAI refuses: domain "OpenAIAPI", the HTTP
    // status as code, "Transcription failed: " + the body; any other failure
    // unchanged. Nothing is logged.
    QCoro::Task<QString> transcribeAudio(const QString &audioFilePath) const;

    // Streams the answer to `prompt` from the model. Every piece of text goes
    // to `onText` in order; then exactly one of `onComplete` (the reply has
    // ended) and `onError` (the call or the stream failed) runs. All run on
    // the calling (main) thread. The catalogue entry's route picks the
    // service; a model the catalogue does not hold, or routes elsewhere, gets
    // `onError` with the reason and nothing is sent. Images go only to the
    // OpenAI models; an image that cannot be encoded is left out. Never throws.
    QCoro::Task<> streamChat(const QString &modelId, const QString &prompt, const QList<QImage> &images,
                             TextHandler onText, CompletionHandler onComplete, ErrorHandler onError) const;

private:
    ChatCompletionsService m_openAIService;
    ChatCompletionsService m_deepSeekService;
    TranscriptionService m_openAITranscription;
};

} // namespace quorvel
