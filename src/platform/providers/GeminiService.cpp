/*
 * Turns a GeminiRequest into a JSON body and a path holding the model, posts them and reduces the
 * reply to its text parts and token counts. generateContent() encodes at once and hands the
 * results to the coroutine generateWith(), which waits for the bytes, parses them and passes the
 * object to decode(). A reply that is no JSON object or has no candidate ends in an exception.
 */
#include "GeminiService.h"

#include "ProviderJson.h"

#include <QJsonArray>
#include <QUrl>

namespace quorvel {

namespace {

// The MIME type alone decides the kind: a part with an empty mimeType goes out as text, whatever
// its `data` holds.
QJsonObject encodePart(const GeminiPart &part)
{
    if (!part.isInlineData())
        return QJsonObject{{QStringLiteral("text"), part.text}};
    const QJsonObject inlineData{{QStringLiteral("mimeType"), part.mimeType},
                                 {QStringLiteral("data"), QString::fromLatin1(part.data.toBase64())}};
    return QJsonObject{{QStringLiteral("inlineData"), inlineData}};
}

QJsonObject encode(const GeminiRequest &request)
{
    QJsonArray parts;
    for (const GeminiPart &part : request.parts)
        parts.append(encodePart(part));
    QJsonArray safetySettings;
    for (const GeminiSafetySetting &setting : request.safetySettings)
        safetySettings.append(QJsonObject{{QStringLiteral("category"), setting.category},
                                          {QStringLiteral("threshold"), setting.threshold}});
    return QJsonObject{{QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), parts}}}},
                       {QStringLiteral("safetySettings"), safetySettings}};
}

// The model id becomes one path segment whatever it holds.
QString apiPath(const QString &model)
{
    // A slash in the id is encoded too: "a/b" gives /v1beta/models/a%2Fb:generateContent. The
    // method suffix is added after the encoding, which would turn its colon into %3A.
    return QStringLiteral("/v1beta/models/") + QString::fromLatin1(QUrl::toPercentEncoding(model))
        + QStringLiteral(":generateContent");
}

std::optional<GeminiUsage> decodeUsage(const QJsonObject &reply)
{
    // nullopt means that the reply had no usage at all; a usageMetadata that lacks some counts
    // still gives a GeminiUsage, with zeros in their place.
    if (!reply.contains(QStringLiteral("usageMetadata")))
        return std::nullopt;
    const QJsonObject usage = reply.value(QStringLiteral("usageMetadata")).toObject();
    // toInteger() falls back to 0 for a missing field, a string or a number with a fraction.
    const auto count = [&usage](const char *name) { return usage.value(QLatin1String(name)).toInteger(); };
    return GeminiUsage{count("promptTokenCount"), count("cachedContentTokenCount"), count("candidatesTokenCount"),
                       count("totalTokenCount")};
}

GeminiReply decode(const QJsonObject &reply, const ProviderConnection &connection)
{
    const QJsonArray candidates = reply.value(QStringLiteral("candidates")).toArray();
    // Only a reply without candidates is an error. A first candidate without content or parts
    // passes and leaves `textParts` empty.
    if (candidates.isEmpty()) {
        const QString reason =
            reply.value(QStringLiteral("promptFeedback")).toObject().value(QStringLiteral("blockReason")).toString();
        // The block reason is the provider's own text, so it goes through cleaned() before it
        // enters the message.
        throw AppError(
            connection.domain(), -1,
            reason.isEmpty()
                ? QStringLiteral("Gemini returned no answer.")
                : QStringLiteral("Gemini returned no answer (blocked: %1).").arg(connection.cleaned(reason)));
    }
    GeminiReply result;
    const QJsonArray parts = candidates.first()
                                 .toObject()
                                 .value(QStringLiteral("content"))
                                 .toObject()
                                 .value(QStringLiteral("parts"))
                                 .toArray();
    for (const QJsonValue &part : parts) {
        const QJsonValue text = part.toObject().value(QStringLiteral("text"));
        // Parts without a text string are skipped, so `textParts` can be shorter than `parts`:
        // text "a", an inlineData part and text "b" give two entries.
        if (text.isString())
            result.textParts.append(text.toString());
    }
    result.usage = decodeUsage(reply);
    return result;
}

// Everything is taken by value, since the body and path are temporaries of generateContent() that
// end before the reply arrives.
QCoro::Task<GeminiReply> generateWith(ProviderConnection connection, QString path, QJsonObject body,
                                      CallTimeouts timeouts)
{
    auto posting = connection.postJson(path, body, timeouts);
    const QByteArray bytes = co_await std::move(posting);
    const std::optional<QJsonObject> reply = ProviderJson::object(bytes);
    if (!reply)
        throw connection.decodingError(QStringLiteral("the reply is not a JSON object"));
    co_return decode(*reply, connection);
}

} // namespace

GeminiService::GeminiService(const ProviderSettings &settings)
    : m_connection(ProviderId::Gemini, settings)
{
}

QCoro::Task<GeminiReply> GeminiService::generateContent(const GeminiRequest &request, CallTimeouts timeouts) const
{
    return generateWith(m_connection, apiPath(request.model), encode(request), timeouts);
}

} // namespace quorvel
