#pragma once

#include "platform/providers/AnthropicService.h"

namespace quorvel {

// The Anthropic client of the document study notes: a streamed analysis of
// a PDF and a streamed chat answer. It also lends its service to the message
// service, which sends its own Anthropic requests.
//
// Failures are thrown to the caller (after one console line, as
// FailureReport::logText gives it): a failed or cut-off reply is never handed
// back as if it were the whole answer.
class AnthropicAPI
{
public:
    using TextHandler = AnthropicService::TextHandler;

    explicit AnthropicAPI(const ProviderSettings &settings);

    const AnthropicService &anthropicService() const { return m_anthropicService; }

    // The whole reply text to the prompt about the PDF.
    QCoro::Task<QString> analyzeDocument(const QByteArray &pdf, const QString &prompt, const QString &modelId) const;

    // Hands each piece of the reply to `onText`, in order, before the next is
    // read. `jpegImages` are photos already made small enough for a request.
    QCoro::Task<> chatWithImages(const QString &modelId, const QString &prompt, const QList<QByteArray> &jpegImages,
                                 TextHandler onText) const;

private:
    AnthropicService m_anthropicService;
};

} // namespace quorvel
