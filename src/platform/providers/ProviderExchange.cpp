/*
 * Sends one POST, as plain bytes or as a multipart form, and waits until a ReplyReader has the
 * outcome. The payload's variant decides how the body is built, and a multipart body is tied to
 * its reply so that it lives while Qt is still reading from it.
 */
#include "ProviderExchange.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcorosignal.h>

namespace quorvel {

namespace {

// Keeps a header value to one line whatever a file name holds.
QString quotedHeaderParameter(QString text)
{
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // A quote would end the parameter early, so a"b.png is sent as "a%22b.png".
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("%22")) + QLatin1Char('"');
}

std::unique_ptr<QHttpMultiPart> makeMultipart(const QList<FormField> &fields)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const FormField &field : fields) {
        QString disposition = QStringLiteral("form-data; name=") + quotedHeaderParameter(field.name);
        if (!field.fileName.isEmpty())
            disposition += QStringLiteral("; filename=") + quotedHeaderParameter(field.fileName);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        if (!field.contentType.isEmpty())
            part.setHeader(QNetworkRequest::ContentTypeHeader, field.contentType);
        if (field.device) {
            part.setBodyDevice(field.device.get());
            // The multipart does not own its devices: each stays alive as
            // long as the multipart, which goes with the reply.
            QObject::connect(multipart.get(), &QObject::destroyed, [device = field.device] {});
        } else {
            part.setBody(field.value);
        }
        multipart->append(part);
    }
    return multipart;
}

QNetworkReply *post(QNetworkAccessManager &network, QNetworkRequest request, const ProviderExchange::Payload &payload)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (const auto *bytes = std::get_if<QByteArray>(&payload))
        return network.post(request, *bytes);
    std::unique_ptr<QHttpMultiPart> multipart = makeMultipart(std::get<QList<FormField>>(payload));
    QNetworkReply *reply = network.post(request, multipart.get());
    // Qt reads the multipart while sending and does not take ownership of it. Until post() has
    // returned the reply, the unique_ptr owns it; from here on the reply deletes it, which also
    // releases the field devices.
    multipart.release()->setParent(reply);
    return reply;
}

} // namespace

// The parameters are values, so they live in the coroutine's frame: the shared pointer keeps the
// manager alive across the wait, and the reader, a local, is destroyed before it.
QCoro::Task<QByteArray> ProviderExchange::run(std::shared_ptr<QNetworkAccessManager> network, ProviderEndpoint endpoint,
                                              QNetworkRequest request, Payload payload, CallTimeouts timeouts,
                                              BodyHandler onStreamBytes)
{
    const auto reader = std::make_unique<ReplyReader>(post(*network, std::move(request), payload), std::move(endpoint),
                                                      timeouts, std::move(onStreamBytes));
    // A reply that is already finished will not emit the signal again, so awaiting it then would
    // never return.
    if (!reader->isFinished()) {
        auto finishing = qCoro(reader->reply(), &QNetworkReply::finished);
        co_await std::move(finishing);
    }
    co_return reader->takeResult();
}

} // namespace quorvel
