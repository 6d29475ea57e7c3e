#pragma once

#include "ChatCompletionRequest.h"
#include "ProviderConnection.h"

#include <optional>

namespace quorvel {

// The chat-completions call of the providers that speak the OpenAI format:
// OpenAI at /v1/chat/completions, DeepSeek at /chat/completions and Groq at
// /openai/v1/chat/completions, each under its own service URL.
class ChatCompletionsService
{
public:
    // Receives, for each chunk of a stream in order, the content of its first
    // choice's delta; none when the chunk has no choice or the delta carries
    // no content (a usage chunk, the finishing chunk).
    using DeltaHandler = std::function<void(const std::optional<QString> &content)>;

    static ChatCompletionsService openAI(const ProviderSettings &settings);
    static ChatCompletionsService deepSeek(const ProviderSettings &settings);
    static ChatCompletionsService groq(const ProviderSettings &settings);

    ProviderId provider() const { return m_connection.provider(); }

    // Sends the request with streaming on and hands every chunk to `onDelta`
    // as it arrives; returns when the stream has ended with "[DONE]". Throws
    // AppError when the call or the stream fails (an end without "[DONE]"
    // included), ProviderReplyError for an error object sent in the stream.
    QCoro::Task<> streamChat(const ChatCompletionRequest &request, CallTimeouts timeouts, DeltaHandler onDelta) const;

    // Sends the request without streaming. Returns the content of the first
    // choice's message; none when the reply has no choice or that message no
    // content.
    QCoro::Task<std::optional<QString>> chat(const ChatCompletionRequest &request, CallTimeouts timeouts) const;

private:
    ChatCompletionsService(ProviderId provider, QString apiPath, const ProviderSettings &settings);

    ProviderConnection m_connection;
    QString m_apiPath;
};

} // namespace quorvel
