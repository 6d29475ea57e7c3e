#pragma once

#include "AnthropicRequest.h"
#include "ProviderConnection.h"

namespace quorvel {

// Anthropic's Messages API at /v1/messages, always streamed.
class AnthropicService
{
public:
    using TextHandler = std::function<void(const QString &text)>;

    explicit AnthropicService(const ProviderSettings &settings);

    // Sends the request with streaming on. The text of every content-block
    // text delta goes to `onText`, in order, before the next event is read;
    // every other event is skipped. Returns when the stream has ended with
    // "message_stop". Throws AppError when the call fails, the stream fails
    // or ends without "message_stop"; ProviderReplyError for an "error" event.
    QCoro::Task<> streamMessages(const AnthropicRequest &request, CallTimeouts timeouts, TextHandler onText) const;

private:
    ProviderConnection m_connection;
};

} // namespace quorvel
