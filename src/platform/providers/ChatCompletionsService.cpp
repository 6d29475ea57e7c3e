/*
 * Builds the JSON body of a chat-completions call, sends it through a ProviderConnection and reads
 * the text out of what comes back. Both calls share encode() and firstChoiceContent() and part at
 * the transport. streamChat() has each event judged by handleStreamEvent(), which forwards a
 * delta, throws or reports the end marker, while chat() leaves the waiting for one whole reply to
 * chatWith(). The three factories differ only in provider id and path.
 */
#include "ChatCompletionsService.h"

#include "ProviderJson.h"

#include <QJsonArray>

namespace quorvel {

namespace {

// A plain string stays a JSON string and a list becomes an array of typed parts, so an empty list
// is sent as [] and not as "".
QJsonValue encodeContent(const std::variant<QString, QList<ChatContentPart>> &content)
{
    // get_if gives null when the variant holds the list, so the std::get below cannot meet the
    // wrong alternative.
    if (const auto *text = std::get_if<QString>(&content))
        return *text;
    QJsonArray parts;
    for (const ChatContentPart &part : std::get<QList<ChatContentPart>>(content)) {
        if (part.kind == ChatContentPart::Kind::Text) {
            parts.append(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), part.text}});
        } else {
            const QJsonObject imageUrl{{QStringLiteral("url"), part.imageUrl},
                                       {QStringLiteral("detail"), part.imageDetail}};
            parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                     {QStringLiteral("image_url"), imageUrl}});
        }
    }
    return parts;
}

QJsonObject encode(const ChatCompletionRequest &request, bool stream)
{
    QJsonArray messages;
    for (const ChatMessage &message : request.messages)
        messages.append(QJsonObject{{QStringLiteral("role"), message.role},
                                    {QStringLiteral("content"), encodeContent(message.content)}});
    QJsonObject body{{QStringLiteral("model"), request.model}, {QStringLiteral("messages"), messages}};
    // For a whole reply the field is left out, not sent as false, so chat() relies on the API not
    // streaming by default.
    if (stream)
        body.insert(QStringLiteral("stream"), true);
    return body;
}

// The content of the first choice's `field` ("delta" in a stream chunk,
// "message" in a whole reply).
std::optional<QString> firstChoiceContent(const QJsonObject &reply, const QString &field)
{
    // Qt's conversions turn a missing or mistyped value into an empty array or object, so a reply
    // of another shape ends as nullopt here, not as an exception.
    const QJsonArray choices = reply.value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty())
        return std::nullopt;
    const QJsonValue content = choices.first().toObject().value(field).toObject().value(QStringLiteral("content"));
    // An empty string still counts as content: "" is returned as a value, while null or a missing
    // field gives nullopt.
    return content.isString() ? std::optional<QString>(content.toString()) : std::nullopt;
}

// Returns whether the event is the end marker "[DONE]".
bool handleStreamEvent(const SseEvent &event, const ProviderConnection &connection,
                       const ChatCompletionsService::DeltaHandler &onDelta)
{
    // The marker is not valid JSON, so it has to be tested before the parse below.
    if (event.data == QLatin1String("[DONE]"))
        return true;
    const std::optional<QJsonObject> chunk = ProviderJson::object(event.data);
    if (!chunk)
        throw connection.decodingError(QStringLiteral("a stream event is not a JSON object"));
    // Tested before the choices are read: an error object without choices would otherwise reach
    // `onDelta` as nullopt, just like a usage chunk.
    if (chunk->contains(QStringLiteral("error")))
        throw connection.replyError(ProviderJson::errorMessage(chunk->value(QStringLiteral("error"))));
    onDelta(firstChoiceContent(*chunk, QStringLiteral("delta")));
    return false;
}

// A coroutine keeps its by-value parameters in its own frame, so they stay valid across the
// co_await even when the service or the caller's request is gone by then.
QCoro::Task<std::optional<QString>> chatWith(ProviderConnection connection, QString apiPath, QJsonObject body,
                                             CallTimeouts timeouts)
{
    auto posting = connection.postJson(apiPath, body, timeouts);
    const QByteArray bytes = co_await std::move(posting);
    const std::optional<QJsonObject> reply = ProviderJson::object(bytes);
    if (!reply)
        throw connection.decodingError(QStringLiteral("the reply is not a JSON object"));
    co_return firstChoiceContent(*reply, QStringLiteral("message"));
}

} // namespace

ChatCompletionsService ChatCompletionsService::openAI(const ProviderSettings &settings)
{
    return ChatCompletionsService(ProviderId::OpenAI, QStringLiteral("/v1/chat/completions"), settings);
}

ChatCompletionsService ChatCompletionsService::deepSeek(const ProviderSettings &settings)
{
    return ChatCompletionsService(ProviderId::DeepSeek, QStringLiteral("/chat/completions"), settings);
}

ChatCompletionsService ChatCompletionsService::groq(const ProviderSettings &settings)
{
    return ChatCompletionsService(ProviderId::Groq, QStringLiteral("/openai/v1/chat/completions"), settings);
}

ChatCompletionsService::ChatCompletionsService(ProviderId provider, QString apiPath, const ProviderSettings &settings)
    : m_connection(provider, settings)
    , m_apiPath(std::move(apiPath))
{
}

QCoro::Task<> ChatCompletionsService::streamChat(const ChatCompletionRequest &request, CallTimeouts timeouts,
                                                 DeltaHandler onDelta) const
{
    // The request is encoded before the task is returned. The lambda owns copies of the connection
    // and of `onDelta`, so handling an event does not reach back into this service.
    return m_connection.postForEvents(m_apiPath, encode(request, true), timeouts,
                                      [connection = m_connection, onDelta = std::move(onDelta)](const SseEvent &event) {
                                          return handleStreamEvent(event, connection, onDelta);
                                      });
}

QCoro::Task<std::optional<QString>> ChatCompletionsService::chat(const ChatCompletionRequest &request,
                                                                 CallTimeouts timeouts) const
{
    return chatWith(m_connection, m_apiPath, encode(request, false), timeouts);
}

} // namespace quorvel
