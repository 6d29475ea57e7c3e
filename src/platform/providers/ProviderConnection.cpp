#include "ProviderConnection.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace quorvel {

namespace {

// One network access manager per thread, shared by every provider call on
// it and released (later, from the event loop) when the last user is gone.
std::shared_ptr<QNetworkAccessManager> threadNetworkAccess()
{
    thread_local std::weak_ptr<QNetworkAccessManager> cache;
    std::shared_ptr<QNetworkAccessManager> network = cache.lock();
    if (!network) {
        network = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager,
                                                         [](QNetworkAccessManager *manager) { manager->deleteLater(); });
        cache = network;
    }
    return network;
}

QCoro::Task<> streamEvents(ProviderConnection connection, QString apiPath, QJsonObject body,
                           ProviderConnection::Duration inactivityTimeout, ProviderConnection::EventHandler onEvent)
{
    SseParser parser;
    bool ended = false;
    co_await connection.postJson(apiPath, body, inactivityTimeout, [&](QByteArrayView bytes) {
        for (const SseEvent &event : parser.feed(bytes))
            ended = onEvent(event) || ended;
    });
    if (!ended)
        throw connection.unfinishedStreamError();
}

} // namespace

ProviderConnection::ProviderConnection(ProviderId provider, const ProviderSettings &settings)
    : m_provider(provider)
    , m_network(threadNetworkAccess())
{
    try {
        m_endpoint = settings.endpoint(provider);
    } catch (const AppError &error) {
        m_configurationError = error;
    }
}

QCoro::Task<QByteArray> ProviderConnection::postJson(const QString &apiPath, const QJsonObject &body,
                                                     Duration inactivityTimeout, BodyHandler onStreamBytes) const
{
    return post(apiPath, QJsonDocument(body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"),
                inactivityTimeout, std::move(onStreamBytes));
}

QCoro::Task<> ProviderConnection::postForEvents(const QString &apiPath, const QJsonObject &body,
                                                Duration inactivityTimeout, EventHandler onEvent) const
{
    return streamEvents(*this, apiPath, body, inactivityTimeout, std::move(onEvent));
}

QCoro::Task<QByteArray> ProviderConnection::postForm(const QString &apiPath, const QList<FormField> &fields,
                                                     Duration inactivityTimeout) const
{
    // QHttpMultiPart sets the multipart content type with its boundary.
    return post(apiPath, fields, QByteArray(), inactivityTimeout, {});
}

QCoro::Task<QByteArray> ProviderConnection::post(const QString &apiPath, ProviderExchange::Payload payload,
                                                 const QByteArray &contentType, Duration inactivityTimeout,
                                                 BodyHandler onStreamBytes) const
{
    if (m_configurationError)
        throw *m_configurationError;
    QNetworkRequest request(m_endpoint->url(apiPath));
    m_endpoint->authorize(request);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Accept", onStreamBytes ? "text/event-stream" : "application/json");
    return ProviderExchange::run(m_network, *m_endpoint, std::move(request), std::move(payload), inactivityTimeout,
                                 std::move(onStreamBytes));
}

AppError ProviderConnection::decodingError(const QString &what) const
{
    return AppError(domain(), -1, QStringLiteral("The reply of %1 could not be read: %2").arg(providerName(m_provider), what));
}

AppError ProviderConnection::unfinishedStreamError() const
{
    return AppError(domain(), -1, QStringLiteral("The reply of %1 ended before it was complete.").arg(providerName(m_provider)));
}

} // namespace quorvel
