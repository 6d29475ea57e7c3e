#pragma once

#include "ProviderExchange.h"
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
class ProviderConnection
{
public:
    using Duration = ProviderExchange::Duration;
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
    QCoro::Task<QByteArray> postJson(const QString &apiPath, const QJsonObject &body, Duration inactivityTimeout,
                                     BodyHandler onStreamBytes = {}) const;

    // POSTs `body` and hands every server-sent event of the reply to
    // `onEvent` as it arrives. A stream that ends before an event was its end
    // marker throws unfinishedStreamError(): the marker is what tells a
    // finished reply from a connection cut between two events.
    QCoro::Task<> postForEvents(const QString &apiPath, const QJsonObject &body, Duration inactivityTimeout,
                                EventHandler onEvent) const;

    // POSTs `fields` as multipart/form-data.
    QCoro::Task<QByteArray> postForm(const QString &apiPath, const QList<FormField> &fields,
                                     Duration inactivityTimeout) const;

    // The value of a decoding failure: the provider sent something this
    // client cannot read. `what` never quotes the provider's text.
    AppError decodingError(const QString &what) const;

    // The value of a stream that ended without its end marker.
    AppError unfinishedStreamError() const;

private:
    QCoro::Task<QByteArray> post(const QString &apiPath, ProviderExchange::Payload payload,
                                 const QByteArray &contentType, Duration inactivityTimeout,
                                 BodyHandler onStreamBytes) const;

    ProviderId m_provider;
    std::optional<ProviderEndpoint> m_endpoint;
    std::optional<AppError> m_configurationError;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace quorvel
