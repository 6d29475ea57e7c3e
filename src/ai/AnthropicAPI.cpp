/*
 * Sends document and chat requests to Anthropic, both through one streaming coroutine that logs a
 * failure and throws it on. The chat passes each piece of text to the caller's handler, while the
 * document analysis collects the pieces into one string.
 */
#include "AnthropicAPI.h"

#include "FailureReport.h"
#include "ProviderRequests.h"

#include "platform/system/ConsoleLog.h"

namespace quorvel {

namespace {

// Service, request and handler are taken by value so that they live in the coroutine's frame while
// it is suspended.
QCoro::Task<> streamWith(AnthropicService service, AnthropicRequest request, AnthropicService::TextHandler onText)
{
    try {
        auto streaming = service.streamMessages(request, ProviderRequests::standardTimeouts, std::move(onText));
        co_await std::move(streaming);
    } catch (const AppError &error) {
        ConsoleLog::write(FailureReport::logText(error));
        throw;
    }
}

AnthropicService::TextHandler appendingTo(std::shared_ptr<QString> reply)
{
    return [reply = std::move(reply)](const QString &text) { *reply += text; };
}

QCoro::Task<QString> gatherWith(AnthropicService service, AnthropicRequest request)
{
    // Shared between this coroutine and the handler, so the string exists as long as either needs
    // it.
    const auto reply = std::make_shared<QString>();
    auto streaming = streamWith(std::move(service), std::move(request), appendingTo(reply));
    // A failure throws here, so the partial text gathered so far is dropped.
    co_await std::move(streaming);
    co_return *reply;
}

} // namespace

AnthropicAPI::AnthropicAPI(const ProviderSettings &settings)
    : m_anthropicService(settings)
{
}

QCoro::Task<QString> AnthropicAPI::analyzeDocument(const QByteArray &pdf, const QString &prompt,
                                                   const QString &modelId) const
{
    return gatherWith(m_anthropicService, ProviderRequests::anthropicDocument(pdf, prompt, modelId));
}

QCoro::Task<> AnthropicAPI::chatWithImages(const QString &modelId, const QString &prompt,
                                           const QList<QByteArray> &jpegImages, TextHandler onText) const
{
    return streamWith(m_anthropicService, ProviderRequests::anthropicChat(modelId, prompt, jpegImages),
                      std::move(onText));
}

} // namespace quorvel
