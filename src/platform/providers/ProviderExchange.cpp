#include "ProviderExchange.h"

#include "HttpStatusError.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/Environment.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcorosignal.h>

namespace quorvel {

namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};

using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// What the exchange has seen so far.
struct Progress
{
    QByteArray body; // an unsuccessful reply's body, or the whole body when not streaming
    bool timedOut = false;
    std::exception_ptr failure; // thrown by the stream handler
};

int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// Keeps a header value to one line whatever a file name holds.
QString quotedHeaderParameter(QString text)
{
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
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

ReplyHandle post(QNetworkAccessManager &network, const QNetworkRequest &request, const ProviderExchange::Payload &payload)
{
    if (const auto *bytes = std::get_if<QByteArray>(&payload))
        return ReplyHandle(network.post(request, *bytes));
    std::unique_ptr<QHttpMultiPart> multipart = makeMultipart(std::get<QList<FormField>>(payload));
    ReplyHandle reply(network.post(request, multipart.get()));
    multipart.release()->setParent(reply.get());
    return reply;
}

// Aborting from the event loop, never from inside a signal of the reply or
// the timer: the coroutine resumes on `finished` and tears both down.
void stopLater(QNetworkReply *reply)
{
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void takeBytes(QNetworkReply &reply, Progress &progress, const ProviderExchange::BodyHandler &onStreamBytes)
{
    if (!reply.isOpen())
        return; // aborted
    const QByteArray bytes = reply.readAll();
    if (bytes.isEmpty() || progress.failure)
        return;
    if (!onStreamBytes || !isSuccess(statusOf(reply))) {
        progress.body += bytes;
        return;
    }
    try {
        onStreamBytes(bytes);
    } catch (...) {
        progress.failure = std::current_exception();
        stopLater(&reply);
    }
}

void throwIfFailed(const QNetworkReply &reply, const Progress &progress, const ProviderEndpoint &endpoint,
                   ProviderExchange::Duration inactivityTimeout)
{
    if (progress.failure)
        std::rethrow_exception(progress.failure);
    const QString name = providerName(endpoint.provider());
    const QString domain = providerServiceDomain(endpoint.provider());
    if (progress.timedOut)
        throw AppError(domain, -1,
                       QStringLiteral("%1 sent nothing for %2 s; the request was stopped.")
                           .arg(name, QString::number(inactivityTimeout.count() / 1000.0)));
    const int status = statusOf(reply);
    if (status != 0 && !isSuccess(status))
        throw HttpStatusError(domain, status, endpoint.redacted(QString::fromUtf8(progress.body)));
    if (reply.error() != QNetworkReply::NoError)
        throw AppError(domain, -1,
                       endpoint.redacted(QStringLiteral("The connection to %1 failed: %2").arg(name, reply.errorString())));
}

} // namespace

QCoro::Task<QByteArray> ProviderExchange::run(std::shared_ptr<QNetworkAccessManager> network,
                                               ProviderEndpoint endpoint, QNetworkRequest request, Payload payload,
                                               Duration inactivityTimeout, BodyHandler onStreamBytes)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    Progress progress;
    const ReplyHandle reply = post(*network, request, payload);
    QNetworkReply *const replyObject = reply.get();
    const std::unique_ptr<ClockTimer> watchdog(Environment::current().clock().createTimer(nullptr));
    watchdog->setSingleShot(true);
    const auto restartWatchdog = [timer = watchdog.get(), inactivityTimeout] { timer->start(inactivityTimeout); };

    QObject::connect(watchdog.get(), &ClockTimer::timeout, replyObject, [&progress, replyObject] {
        progress.timedOut = true;
        stopLater(replyObject);
    });
    QObject::connect(replyObject, &QNetworkReply::metaDataChanged, watchdog.get(), restartWatchdog);
    QObject::connect(replyObject, &QNetworkReply::uploadProgress, watchdog.get(), restartWatchdog);
    QObject::connect(replyObject, &QNetworkReply::readyRead, watchdog.get(), [&, restartWatchdog] {
        restartWatchdog();
        takeBytes(*replyObject, progress, onStreamBytes);
    });
    restartWatchdog();

    if (!replyObject->isFinished())
        co_await qCoro(replyObject, &QNetworkReply::finished);
    watchdog->stop();
    takeBytes(*replyObject, progress, onStreamBytes);
    throwIfFailed(*replyObject, progress, endpoint, inactivityTimeout);
    co_return progress.body;
}

} // namespace quorvel
