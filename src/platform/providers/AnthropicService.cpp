/*
 * Sends one user message to the Anthropic Messages endpoint and passes the reply's text on piece
 * by piece. The request becomes a complete JSON body before the connection gets it. Each
 * server-sent event of the reply then goes through handleEvent, which hands text to the caller's
 * handler, signals the end or throws.
 */
#include "AnthropicService.h"

#include "ProviderJson.h"

#include <QJsonArray>

namespace quorvel {

namespace {

QJsonObject base64Source(const QString &mediaType, const QByteArray &data)
{
    // Base64 is plain ASCII, so fromLatin1 loses nothing. Each 3 bytes become 4 characters: "abc"
    // is sent as "YWJj".
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                       {QStringLiteral("media_type"), mediaType},
                       {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}};
}

QJsonObject encodeBlock(const AnthropicContentBlock &block)
{
    switch (block.kind) {
    case AnthropicContentBlock::Kind::Text:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), block.text}};
    case AnthropicContentBlock::Kind::JpegImage:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                           {QStringLiteral("source"), base64Source(QStringLiteral("image/jpeg"), block.data)}};
    case AnthropicContentBlock::Kind::PdfDocument:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("document")},
                           {QStringLiteral("source"), base64Source(QStringLiteral("application/pdf"), block.data)}};
    }
    // Every Kind returns above, so a new Kind needs its own case: getting here is undefined
    // behaviour.
    Q_UNREACHABLE();
}

QJsonObject encode(const AnthropicRequest &request)
{
    QJsonArray content;
    for (const AnthropicContentBlock &block : request.userContent)
        content.append(encodeBlock(block));
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
    QJsonObject body{{QStringLiteral("model"), request.model},
                     {QStringLiteral("max_tokens"), request.maxTokens},
                     {QStringLiteral("messages"), QJsonArray{message}},
                     {QStringLiteral("stream"), true}};
    // An unset prompt leaves the key out; one that is set but empty is still sent.
    if (request.system)
        body.insert(QStringLiteral("system"), *request.system);
    return body;
}

// Returns whether the event is the end marker "message_stop".
bool handleEvent(const SseEvent &event, const ProviderConnection &connection,
                 const AnthropicService::TextHandler &onText)
{
    const std::optional<QJsonObject> payload = ProviderJson::object(event.data);
    if (!payload)
        throw connection.decodingError(QStringLiteral("a stream event is not a JSON object"));
    // The event's own type wins; the payload's "type" stands in when the stream named none.
    const QString type = event.type.isEmpty() ? payload->value(QStringLiteral("type")).toString() : event.type;
    // An error can come mid-stream, after onText has already received part of the reply.
    if (type == QLatin1String("error"))
        throw connection.replyError(ProviderJson::errorMessage(payload->value(QStringLiteral("error"))));
    if (type == QLatin1String("message_stop"))
        return true;
    // A missing delta gives an empty object, so events without text fall through and return false.
    const QJsonObject delta = payload->value(QStringLiteral("delta")).toObject();
    if (type == QLatin1String("content_block_delta")
        && delta.value(QStringLiteral("type")).toString() == QLatin1String("text_delta"))
        onText(delta.value(QStringLiteral("text")).toString());
    return false;
}

} // namespace

AnthropicService::AnthropicService(const ProviderSettings &settings)
    : m_connection(ProviderId::Anthropic, settings)
{
}

QCoro::Task<> AnthropicService::streamMessages(const AnthropicRequest &request, CallTimeouts timeouts,
                                               TextHandler onText) const
{
    // This is no coroutine itself: the body is encoded before the task is returned, so `request`
    // need not outlive this call. The lambda owns copies of what it uses, so it does not depend on
    // this object.
    return m_connection.postForEvents(QStringLiteral("/v1/messages"), encode(request), timeouts,
                                      [connection = m_connection, onText = std::move(onText)](const SseEvent &event) {
                                          return handleEvent(event, connection, onText);
                                      });
}

} // namespace quorvel
