/*
 * Streams chats from OpenAI and DeepSeek and transcribes audio with OpenAI, through services built
 * once in the constructor. streamChat resolves the model's route first, then hands copies of its
 * arguments to a coroutine: refuse for a model not served, streamOpenAIWith for OpenAI, streamWith
 * for DeepSeek. Both chat paths end in streamWith, which turns the outcome into a callback.
 * Transcription has no callbacks and reports failure by throwing.
 */
#include "OpenAIAPI.h"

#include "AudioUpload.h"
#include "ChatRoute.h"
#include "ProviderRequests.h"

#include "platform/providers/HttpStatusError.h"
#include "platform/providers/JpegDataUrl.h"
#include "platform/system/ErrorDomains.h"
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
    // An empty string still counts as content and is passed on; only an absent one is skipped.
    return [onText = std::move(onText)](const std::optional<QString> &content) {
        if (content)
            onText(*content);
    };
}

// The model's route when this client serves it; throws for any other model.
ProviderId servedRoute(const QString &modelId)
{
    const ProviderId route = chatRouteForModelId(modelId);
    // No default case: a provider added to the enum can then draw a compiler warning here instead
    // of being refused unnoticed.
    switch (route) {
    case ProviderId::OpenAI:
    case ProviderId::DeepSeek:
        return route;
    case ProviderId::Anthropic:
    case ProviderId::Gemini:
    case ProviderId::Groq:
        break;
    }
    throw AppError(errorDomain::openAIAPI, -1,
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
    // Called outside the try, so that an AppError thrown by onComplete is not reported through
    // onError as a failed stream.
    onComplete();
}

// A task like the other paths, so that streamChat can return it. It has no wait, and a QCoro task
// starts at once, so onError has already run when the caller gets the task.
QCoro::Task<> refuse(AppError refusal, OpenAIAPI::ErrorHandler onError)
{
    onError(refusal);
    co_return;
}

// The OpenAI chat, its images encoded as data URLs on the thread pool first.
QCoro::Task<> streamOpenAIWith(ChatCompletionsService service, QString modelId, QString prompt, QList<QImage> images,
                               ChatCompletionsService::DeltaHandler onDelta, OpenAIAPI::CompletionHandler onComplete,
                               OpenAIAPI::ErrorHandler onError)
{
    // Stays unset without images and is set, perhaps to an empty list, with them; openAIChat
    // builds a different request for each case.
    std::optional<QList<QString>> imageUrls;
    if (!images.isEmpty()) {
        auto encoding = jpegDataUrls(std::move(images));
        imageUrls = co_await std::move(encoding);
    }
    auto streaming = streamWith(ChatCall{std::move(service), ProviderRequests::openAIChat(modelId, prompt, imageUrls),
                                         ProviderRequests::openAIChatTimeouts},
                                std::move(onDelta), std::move(onComplete), std::move(onError));
    co_await std::move(streaming);
}

QCoro::Task<QString> transcribeWith(TranscriptionService service, QString audioFilePath)
{
    // Outside the try below: a failure to read the file is passed on as it is, without the
    // transcription prefix.
    auto reading = AudioUpload::fromFile(audioFilePath, QStringLiteral("gpt-transcribe"),
                                         {QStringLiteral("word"), QStringLiteral("segment")});
    const TranscriptionRequest request = co_await std::move(reading);
    std::optional<QString> text;
    try {
        auto transcribing = service.transcribe(request, ProviderRequests::transcriptionTimeouts);
        text = co_await std::move(transcribing);
    } catch (const HttpStatusError &refusal) {
        // A reply with status 413, for example, becomes code 413 in the OpenAIAPI domain.
        throw AppError(errorDomain::openAIAPI, refusal.status(),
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

// Not a coroutine itself: the objects behind its reference parameters may be gone before the
// stream ends, so the coroutines it starts take their own copies.
QCoro::Task<> OpenAIAPI::streamChat(const QString &modelId, const QString &prompt, const QList<QImage> &images,
                                    TextHandler onText, CompletionHandler onComplete, ErrorHandler onError) const
{
    ProviderId route;
    try {
        route = servedRoute(modelId);
    } catch (const AppError &refusal) {
        return refuse(refusal, std::move(onError));
    }
    if (route == ProviderId::OpenAI)
        return streamOpenAIWith(m_openAIService, modelId, prompt, images, contentPieces(std::move(onText)),
                                std::move(onComplete), std::move(onError));
    // The images are not passed on: the DeepSeek request holds text only.
    return streamWith(ChatCall{m_deepSeekService, ProviderRequests::deepSeekChat(modelId, prompt),
                               ProviderRequests::standardTimeouts},
                      contentPieces(std::move(onText)), std::move(onComplete), std::move(onError));
}

} // namespace quorvel
