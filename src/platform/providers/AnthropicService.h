#pragma once

#include "AnthropicRequest.h"
#include "ProviderConnection.h"

namespace quorvel {

// Anthropic's Messages API at /v1/messages, always streamed.
class AnthropicService
{
public:
    using Duration = ProviderConnection::Duration;
    using TextHandler = std::function<void(const QString &text)>;

    explicit AnthropicService(const ProviderSettings &settings);

    // Sends the request with streaming on. The text of every content-block
    // text delta goes to `onText`, in order, before the next event is read;
    // every other event is skipped. Returns when the stream has ended with
    // "message_stop". Throws AppError when the call fails, the stream fails,
    // carries an "error" event or ends without "message_stop"; `wait` is the
    // inactivity timeout.
    QCoro::Task<> streamMessages(const AnthropicRequest &request, Duration wait, TextHandler onText) const;

private:
    ProviderConnection m_connection;
};

} // namespace quorvel
