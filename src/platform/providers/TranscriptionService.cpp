/*
 * Turns a transcription request into form fields, posts them over the provider's connection and
 * takes the text out of the JSON reply. The two factories differ in the provider and the API path;
 * the request and the reading of the reply are the same for both.
 */
#include "TranscriptionService.h"

#include "ProviderJson.h"

#include <QMimeDatabase>

namespace quorvel {

namespace {

QList<FormField> formFields(const TranscriptionRequest &request)
{
    // MatchExtension goes by the file name alone, so the audio device is neither read nor moved
    // before the upload.
    const QString audioType = QMimeDatabase().mimeTypeForFile(request.fileName, QMimeDatabase::MatchExtension).name();
    QList<FormField> fields{
        {QStringLiteral("file"), {}, request.fileName, audioType, request.audio},
        {QStringLiteral("model"), request.model.toUtf8(), {}, {}, {}},
        {QStringLiteral("response_format"), request.responseFormat.toUtf8(), {}, {}, {}},
    };
    for (const QString &granularity : request.timestampGranularities)
        fields.append({QStringLiteral("timestamp_granularities[]"), granularity.toUtf8(), {}, {}, {}});
    return fields;
}

// A free coroutine with its parameters by value: they live in its frame, so the service and the
// request may be gone while the reply is awaited. A reference or `this` would dangle.
QCoro::Task<std::optional<QString>> transcribeWith(ProviderConnection connection, QString apiPath,
                                                   QList<FormField> fields, CallTimeouts timeouts)
{
    auto posting = connection.postForm(apiPath, fields, timeouts);
    const QByteArray bytes = co_await std::move(posting);
    const std::optional<QJsonObject> reply = ProviderJson::object(bytes);
    if (!reply)
        throw connection.decodingError(QStringLiteral("the reply is not a JSON object"));
    const QJsonValue text = reply->value(QStringLiteral("text"));
    // A missing or null text means there is none, which is no error. An empty string is a text and
    // is returned as such; any other type is a decoding error.
    if (text.isUndefined() || text.isNull())
        co_return std::nullopt;
    if (!text.isString())
        throw connection.decodingError(QStringLiteral("the reply's text is not a string"));
    co_return text.toString();
}

} // namespace

TranscriptionService TranscriptionService::openAI(const ProviderSettings &settings)
{
    return TranscriptionService(ProviderId::OpenAI, QStringLiteral("/v1/audio/transcriptions"), settings);
}

TranscriptionService TranscriptionService::groq(const ProviderSettings &settings)
{
    return TranscriptionService(ProviderId::Groq, QStringLiteral("/openai/v1/audio/transcriptions"), settings);
}

TranscriptionService::TranscriptionService(ProviderId provider, QString apiPath, const ProviderSettings &settings)
    : m_connection(provider, settings)
    , m_apiPath(std::move(apiPath))
{
}

QCoro::Task<std::optional<QString>> TranscriptionService::transcribe(const TranscriptionRequest &request,
                                                                     CallTimeouts timeouts) const
{
    // Not a coroutine itself: the fields are built from `request` before this returns, so the
    // caller need not keep it.
    return transcribeWith(m_connection, m_apiPath, formFields(request), timeouts);
}

} // namespace quorvel
