/*
 * Turns a service's call into one POST through ProviderExchange and words the failures that can
 * come of it. The constructor fixes the endpoint, or keeps the settings' error for later, and the
 * JSON, form and event calls all end in post(). For event streams, a feeder parses the incoming
 * bytes and passes each event on, while a coroutine waits for the exchange and then judges from
 * the shared StreamState whether the stream was complete.
 */
#include "ProviderConnection.h"

#include "ProviderText.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace quorvel {

namespace {

// One network access manager per thread, shared by every provider call on
// it and released (later, from the event loop) when the last user is gone.
std::shared_ptr<QNetworkAccessManager> threadNetworkAccess()
{
    // The cache holds a weak pointer, so it does not itself keep the manager alive; once the last
    // connection and call are gone, the next connection makes a new one. A manager belongs to the
    // thread that created it, so a connection must be used on the thread where it was built.
    thread_local std::weak_ptr<QNetworkAccessManager> cache;
    std::shared_ptr<QNetworkAccessManager> network = cache.lock();
    if (!network) {
        // The last owner can be a call that is resumed by a reply's finished signal. Deleting the
        // manager at once would also destroy its child replies in the middle of that signal.
        network = std::shared_ptr<QNetworkAccessManager>(
            new QNetworkAccessManager, [](QNetworkAccessManager *manager) { manager->deleteLater(); });
        cache = network;
    }
    return network;
}

// What one event stream has shown so far.
struct StreamState
{
    SseParser parser;
    bool sawEvent = false;
    bool ended = false;
};

// The returned handler owns everything it uses, since it runs long after this function has
// returned. Only the state is shared, with streamEvents.
ProviderConnection::BodyHandler eventFeeder(std::shared_ptr<StreamState> state, ProviderConnection connection,
                                            ProviderConnection::EventHandler onEvent)
{
    return [state = std::move(state), connection = std::move(connection),
            onEvent = std::move(onEvent)](QByteArrayView bytes) {
        for (const SseEvent &event : state->parser.feed(bytes)) {
            state->sawEvent = true;
            // The handler stands before the ||, so events after the end marker still reach it, and
            // a later event that returns false cannot clear the flag.
            state->ended = onEvent(event) || state->ended;
        }
        // Checked after the loop, so events that were parsed from the same bytes are still
        // delivered before the call fails.
        if (state->parser.overflowed())
            throw connection.oversizedEventError();
    };
}

// Takes its arguments by value because the coroutine may suspend, and references to the caller's
// path, body or connection could dangle by then.
QCoro::Task<> streamEvents(ProviderConnection connection, QString apiPath, QJsonObject body, CallTimeouts timeouts,
                           ProviderConnection::EventHandler onEvent)
{
    const auto state = std::make_shared<StreamState>();
    auto posting = connection.postJson(apiPath, body, timeouts, eventFeeder(state, connection, std::move(onEvent)));
    co_await std::move(posting);
    // The missing event is tested first: without events, ended is false as well, and the reply
    // would be reported as cut off instead of as no event stream.
    if (!state->sawEvent)
        throw connection.unexpectedReplyError();
    if (!state->ended)
        throw connection.unfinishedStreamError();
}

} // namespace

ProviderConnection::ProviderConnection(ProviderId provider, const ProviderSettings &settings)
    : m_provider(provider)
    , m_network(threadNetworkAccess())
{
    // Construction succeeds even for an unconfigured provider. Afterwards exactly one of
    // m_endpoint and m_configurationError is set, which lets post() dereference the endpoint once
    // it has ruled out the error.
    try {
        m_endpoint = settings.endpoint(provider);
    } catch (const AppError &error) {
        m_configurationError = error;
    }
}

QCoro::Task<QByteArray> ProviderConnection::postJson(const QString &apiPath, const QJsonObject &body,
                                                     CallTimeouts timeouts, BodyHandler onStreamBytes) const
{
    return post(apiPath, QJsonDocument(body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"),
                timeouts, std::move(onStreamBytes));
}

QCoro::Task<> ProviderConnection::postForEvents(const QString &apiPath, const QJsonObject &body, CallTimeouts timeouts,
                                                EventHandler onEvent) const
{
    return streamEvents(*this, apiPath, body, timeouts, std::move(onEvent));
}

QCoro::Task<QByteArray> ProviderConnection::postForm(const QString &apiPath, const QList<FormField> &fields,
                                                     CallTimeouts timeouts) const
{
    // QHttpMultiPart sets the multipart content type with its boundary.
    return post(apiPath, fields, QByteArray(), timeouts, {});
}

QCoro::Task<QByteArray> ProviderConnection::post(const QString &apiPath, ProviderExchange::Payload payload,
                                                 const QByteArray &contentType, CallTimeouts timeouts,
                                                 BodyHandler onStreamBytes) const
{
    // This is not a coroutine, so postJson and postForm throw here directly, before a task exists;
    // through postForEvents the same error surfaces when its task is awaited.
    if (m_configurationError)
        throw *m_configurationError;
    QNetworkRequest request(m_endpoint->url(apiPath));
    m_endpoint->authorize(request);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Accept", onStreamBytes ? "text/event-stream" : "application/json");
    return ProviderExchange::run(m_network, *m_endpoint, std::move(request), std::move(payload), timeouts,
                                 std::move(onStreamBytes));
}

ProviderReplyError ProviderConnection::replyError(const QString &providerText) const
{
    return ProviderReplyError(domain(), -1, cleaned(providerText));
}

QString ProviderConnection::cleaned(const QString &providerText) const
{
    // Only a configured provider sends, so only it can bring a text back;
    // without a key there is nothing to remove, but the text is still cut.
    return m_endpoint ? m_endpoint->cleaned(providerText) : ProviderText::clean(providerText, {});
}

AppError ProviderConnection::decodingError(const QString &what) const
{
    return AppError(domain(), -1,
                    QStringLiteral("The reply of %1 could not be read: %2").arg(providerName(m_provider), what));
}

AppError ProviderConnection::unexpectedReplyError() const
{
    return AppError(domain(), -1, QStringLiteral("%1 sent an unexpected reply.").arg(providerName(m_provider)));
}

AppError ProviderConnection::unfinishedStreamError() const
{
    return AppError(domain(), -1,
                    QStringLiteral("The reply of %1 ended before it was complete.").arg(providerName(m_provider)));
}

AppError ProviderConnection::oversizedEventError() const
{
    return AppError(domain(), -1,
                    QStringLiteral("The reply of %1 holds a line or an event larger than %2 MiB; the request was "
                                   "stopped.")
                        .arg(providerName(m_provider))
                        .arg(SseParser::maxBytes / (1024 * 1024)));
}

} // namespace quorvel
