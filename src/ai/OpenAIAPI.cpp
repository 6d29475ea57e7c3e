#include "OpenAIAPI.h"

#include "AudioUpload.h"
#include "ProviderRequests.h"

#include "platform/providers/HttpStatusError.h"
#include "platform/providers/JpegDataUrl.h"
#include "platform/system/Localization.h"

namespace quorvel {

namespace {

struct ChatCall
{
    ChatCompletionsService service;
    ChatCompletionRequest request;
    std::chrono::seconds wait;
};

QCoro::Task<> streamWith(std::optional<ChatCall> call, OpenAIAPI::TextHandler onText,
                         OpenAIAPI::CompletionHandler onComplete, OpenAIAPI::ErrorHandler onError)
{
    if (!call) {
        onComplete();
        co_return;
    }
    try {
        co_await call->service.streamChat(call->request, call->wait, [&onText](const std::optional<QString> &content) {
            if (content)
                onText(*content);
        });
    } catch (const AppError &error) {
        onError(error);
        co_return;
    }
    onComplete();
}

// The OpenAI chat, its images encoded as data URLs on the thread pool first.
QCoro::Task<> streamOpenAIWith(ChatCompletionsService service, QString modelId, QString prompt, QList<QImage> images,
                               OpenAIAPI::TextHandler onText, OpenAIAPI::CompletionHandler onComplete,
                               OpenAIAPI::ErrorHandler onError)
{
    std::optional<QList<QString>> imageUrls;
    if (!images.isEmpty()) {
        auto encoding = jpegDataUrls(std::move(images));
        imageUrls = co_await std::move(encoding);
    }
    auto streaming = streamWith(ChatCall{std::move(service), ProviderRequests::openAIChat(modelId, prompt, imageUrls),
                                         ProviderRequests::openAIChatWait},
                                std::move(onText), std::move(onComplete), std::move(onError));
    co_await std::move(streaming);
}

QCoro::Task<QString> transcribeWith(TranscriptionService service, QString audioFilePath)
{
    auto reading =
        AudioUpload::fromFile(audioFilePath, QStringLiteral("gpt-transcribe"), {QStringLiteral("word"), QStringLiteral("segment")});
    const TranscriptionRequest request = co_await std::move(reading);
    std::optional<QString> text;
    try {
        auto sending = service.transcribe(request, ProviderRequests::standardWait);
        text = co_await std::move(sending);
    } catch (const HttpStatusError &refusal) {
        throw AppError(QStringLiteral("OpenAIAPI"), refusal.status(),
                       localized(QStringLiteral("Transcription failed: ")) + refusal.body());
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
    if (modelId == QLatin1String("gpt-6-luna") || modelId == QLatin1String("gpt-6.1-sol"))
        return streamOpenAIWith(m_openAIService, modelId, prompt, images, std::move(onText), std::move(onComplete),
                                std::move(onError));
    std::optional<ChatCall> call;
    if (modelId == QLatin1String("deepseek-flash") || modelId == QLatin1String("deepseek-v4-pro"))
        call = ChatCall{m_deepSeekService, ProviderRequests::deepSeekChat(modelId, prompt),
                        ProviderRequests::standardWait};
    return streamWith(std::move(call), std::move(onText), std::move(onComplete), std::move(onError));
}

} // namespace quorvel
