#include "AnthropicAPI.h"

#include "ProviderRequests.h"

#include "platform/system/ConsoleLog.h"

namespace quorvel {

namespace {

QCoro::Task<> streamWith(AnthropicService service, AnthropicRequest request, AnthropicService::TextHandler onText)
{
    try {
        co_await service.streamMessages(request, ProviderRequests::standardWait, onText);
    } catch (const AppError &error) {
        ConsoleLog::write(error.description());
        throw;
    }
}

QCoro::Task<QString> gatherWith(AnthropicService service, AnthropicRequest request)
{
    QString reply;
    co_await streamWith(std::move(service), std::move(request), [&reply](const QString &text) { reply += text; });
    co_return reply;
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
