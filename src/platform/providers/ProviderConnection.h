#pragma once

#include "ProviderExchange.h"
#include "ProviderReplyError.h"
#include "ProviderSettings.h"
#include "SseParser.h"

#include "platform/system/AppError.h"

#include <QJsonObject>

#include <optional>

namespace quorvel {

// One provider as seen by its service classes: its endpoint from the
// settings (or the reason there is none, reported on every call) and the
// network access of this thread. Cheap to copy; the service classes copy it
// into each call, so a call may outlive the object that started it.
//
// Every failure the services report is made here, so that a text from the
// provider always goes through the endpoint's cleaning (ProviderText).
class ProviderConnection
{
public:
    using BodyHandler = ProviderExchange::BodyHandler;
    // Handles one server-sent event; returns whether it is the stream's end
    // marker. May throw AppError to stop the stream.
    using EventHandler = std::function<bool(const SseEvent &event)>;

    ProviderConnection(ProviderId provider, const ProviderSettings &settings);

    ProviderId provider() const { return m_provider; }
    // The provider's service error domain, e.g. "OpenAIService".
    QString domain() const { return providerServiceDomain(m_provider); }

    // POSTs `body` as JSON to the provider's `apiPath` (percent-encoded,
    // starting with "/"). See ProviderExchange::run for the result and the
    // failures; a provider without a valid configuration fails at once with
    // the settings' error, before anything is sent.
    QCoro::Task<QByteArray> postJson(const QString &apiPath, const QJsonObject &body, CallTimeouts timeouts,
                                     BodyHandler onStreamBytes = {}) const;

    // POSTs `body` and hands every server-sent event of the reply to
    // `onEvent` as it arrives. A reply without a single event is
    // unexpectedReplyError(); one that ends before an event was its end
    // marker is unfinishedStreamError(): the marker is what tells a finished
    // reply from a connection cut between two events. A line or an event
    // over SseParser::maxBytes stops the call.
    QCoro::Task<> postForEvents(const QString &apiPath, const QJsonObject &body, CallTimeouts timeouts,
                                EventHandler onEvent) const;

    // POSTs `fields` as multipart/form-data.
    QCoro::Task<QByteArray> postForm(const QString &apiPath, const QList<FormField> &fields,
                                     CallTimeouts timeouts) const;

    // The provider reported a failure in its reply (an error object or
    // event): `providerText` is its message, which is cleaned here.
    ProviderReplyError replyError(const QString &providerText) const;

    // A text of the provider, cleaned, for a failure of the application's own
    // wording that quotes it.
    QString cleaned(const QString &providerText) const;

    // The provider sent something this client cannot read. `what` never
    // quotes the provider's text.
    AppError decodingError(const QString &what) const;

    // A successful status, but no event stream.
    AppError unexpectedReplyError() const;

    // An event stream that ended without its end marker.
    AppError unfinishedStreamError() const;

    // An event stream with a line or an event over SseParser::maxBytes.
    AppError oversizedEventError() const;

private:
    QCoro::Task<QByteArray> post(const QString &apiPath, ProviderExchange::Payload payload,
                                 const QByteArray &contentType, CallTimeouts timeouts, BodyHandler onStreamBytes) const;

    ProviderId m_provider;
    std::optional<ProviderEndpoint> m_endpoint;
    std::optional<AppError> m_configurationError;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace quorvel
