#include "OpenAIAPI.h"

#include "AudioUpload.h"
#include "ChatRoute.h"
#include "ProviderRequests.h"

#include "platform/providers/HttpStatusError.h"
#include "platform/system/Localization.h"

namespace quorvel {

namespace {

struct ChatCall
{
    ChatCompletionsService service;
    ChatCompletionRequest request;
    CallTimeouts timeouts;
};

// Chunks without content are no pieces here.
ChatCompletionsService::DeltaHandler contentPieces(OpenAIAPI::TextHandler onText)
{
    return [onText = std::move(onText)](const std::optional<QString> &content) {
        if (content)
            onText(*content);
    };
}

// The call for the model's route; throws for a model this client does not serve.
ChatCall chatCall(const ChatCompletionsService &openAI, const ChatCompletionsService &deepSeek, const QString &modelId,
                  const QString &prompt, const QList<QImage> &images)
{
    const ProviderId route = chatRouteForModelId(modelId);
    switch (route) {
    case ProviderId::OpenAI:
        return {openAI, ProviderRequests::openAIChat(modelId, prompt, images),
                ProviderRequests::openAIChatTimeouts};
    case ProviderId::DeepSeek:
        return {deepSeek, ProviderRequests::deepSeekChat(modelId, prompt), ProviderRequests::standardTimeouts};
    case ProviderId::Anthropic:
    case ProviderId::Gemini:
    case ProviderId::Groq:
        break;
    }
    throw AppError(QStringLiteral("OpenAIAPI"), -1,
                   QStringLiteral("The model \"%1\" is answered by %2, not by OpenAI or DeepSeek.")
                       .arg(modelId, providerName(route)));
}

QCoro::Task<> streamWith(ChatCall call, ChatCompletionsService::DeltaHandler onDelta,
                         OpenAIAPI::CompletionHandler onComplete, OpenAIAPI::ErrorHandler onError)
{
    try {
        auto streaming = call.service.streamChat(call.request, call.timeouts, std::move(onDelta));
        co_await std::move(streaming);
    } catch (const AppError &error) {
        onError(error);
        co_return;
    }
    onComplete();
}

QCoro::Task<> refuse(AppError refusal, OpenAIAPI::ErrorHandler onError)
{
    onError(refusal);
    co_return;
}

QCoro::Task<QString> transcribeWith(TranscriptionService service, QString audioFilePath)
{
    const TranscriptionRequest request =
        AudioUpload::fromFile(audioFilePath, QStringLiteral("gpt-transcribe"), {QStringLiteral("word"), QStringLiteral("segment")});
    std::optional<QString> text;
    try {
        auto transcribing = service.transcribe(request, ProviderRequests::transcriptionTimeouts);
        text = co_await std::move(transcribing);
    } catch (const HttpStatusError &refusal) {
        throw AppError(QStringLiteral("OpenAIAPI"), refusal.status(),
                       localized(QStringLiteral("Transcription failed: ")) + refusal.description());
    }
    // OpenAI always sends a text, perhaps empty; a reply without one is unreadable.
    if (!text)
        throw AppError(providerServiceDomain(ProviderId::OpenAI), -1,
                       QStringLiteral("The reply of OpenAI could not be read: it has no text"));
    co_return *text;
}

} // namespace

OpenAIAPI::OpenAIAPI(const ProviderSettings &settings)
    : m_openAIService(ChatCompletionsService::openAI(settings))
    , m_deepSeekService(ChatCompletionsService::deepSeek(settings))
    , m_openAITranscription(TranscriptionService::openAI(settings))
{
}

QCoro::Task<QString> OpenAIAPI::transcribeAudio(const QString &audioFilePath) const
{
    return transcribeWith(m_openAITranscription, audioFilePath);
}

QCoro::Task<> OpenAIAPI::streamChat(const QString &modelId, const QString &prompt, const QList<QImage> &images,
                                    TextHandler onText, CompletionHandler onComplete, ErrorHandler onError) const
{
    std::optional<ChatCall> call;
    try {
        call = chatCall(m_openAIService, m_deepSeekService, modelId, prompt, images);
    } catch (const AppError &refusal) {
        return refuse(refusal, std::move(onError));
    }
    return streamWith(std::move(*call), contentPieces(std::move(onText)), std::move(onComplete), std::move(onError));
}

} // namespace quorvel
