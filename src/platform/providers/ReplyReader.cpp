/*
 * Drives one network reply from the moment it is taken over to its outcome. Signals of the reply
 * and two timers call in: readyRead leads to readBytes(), which sorts the bytes by HTTP status
 * into a capped error body or on to handOver(). A timeout or a failure is only recorded, in
 * m_timeout or m_failure, and stop() sets m_stopped, so that the first cause stands and later
 * signals change nothing. takeResult() expects a finished reply: it drains what is left and turns
 * the recorded state into the body or an exception.
 */
#include "ReplyReader.h"

#include "HttpStatusError.h"
#include "ProviderUnreachableError.h"

#include "platform/system/ClockTimer.h"
#include "platform/system/Environment.h"

#include <QNetworkReply>

namespace quorvel {

namespace {

// No connection was made at all: the address (or the network to it) is
// wrong, not the service's answer.
bool isUnreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return true;
    // Errors such as RemoteHostClosedError, where a connection did exist, become a plain AppError
    // in takeResult().
    default:
        return false;
    }
}

using namespace std::chrono_literals;

// Gives 0 when no status line has arrived, since a missing attribute converts to 0. That counts as
// no success, yet takeResult() does not treat it as an HTTP error either and goes on to the
// network error.
int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// "90 s", "0.25 s", "10 min".
QString durationText(std::chrono::milliseconds duration)
{
    // Only whole minutes are worded as such: 90 s leaves a remainder of 30 s and falls through to
    // seconds. The first condition keeps 0 ms out, whose remainder is zero too.
    if (duration >= 1min && duration % 1min == 0ms)
        return QString::number(duration / 1min) + QStringLiteral(" min");
    return QString::number(double(duration.count()) / 1000.0) + QStringLiteral(" s");
}

} // namespace

void ReplyReader::ReplyDeleter::operator()(QNetworkReply *reply) const
{
    // Disconnected first, because abort() emits signals that would otherwise reach a reader being
    // destroyed. deleteLater() allows the reader to go while one of the reply's own signals is
    // still running.
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
}

ReplyReader::ReplyReader(QNetworkReply *reply, ProviderEndpoint endpoint, CallTimeouts timeouts,
                         BodyHandler onStreamBytes)
    : m_reply(reply)
    , m_endpoint(std::move(endpoint))
    , m_timeouts(timeouts)
    , m_onStreamBytes(std::move(onStreamBytes))
    , m_inactivityTimer(Environment::current().clock().createTimer(nullptr))
    , m_deadlineTimer(Environment::current().clock().createTimer(nullptr))
{
    m_inactivityTimer->setSingleShot(true);
    m_deadlineTimer->setSingleShot(true);
    connect(m_inactivityTimer.get(), &ClockTimer::timeout, this, [this] { timeOut(Timeout::Inactivity); });
    connect(m_deadlineTimer.get(), &ClockTimer::timeout, this, [this] { timeOut(Timeout::Deadline); });
    // Qt hands the read buffer's size on to the thread that reads the socket
    // only once the request has started there; a size set before is lost,
    // and one set when the headers arrive comes after megabytes. The request
    // starts from the event loop: the size follows right after it, and again
    // once the request is sent, whichever comes first.
    QMetaObject::invokeMethod(this, &ReplyReader::limitReadBuffer, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::requestSent, this, &ReplyReader::limitReadBuffer);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyReader::checkDeclaredLength);
    // A long upload brings no reply bytes, so its progress has to count as activity.
    connect(reply, &QNetworkReply::uploadProgress, this, &ReplyReader::restartInactivityTimer);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyReader::readAvailable);
    restartInactivityTimer();
    // Unlike the inactivity timer this one is started just once, so it bounds the whole call,
    // however lively the reply is.
    m_deadlineTimer->start(m_timeouts.deadline);
}

// Defined here, where ClockTimer is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
ReplyReader::~ReplyReader() = default;

bool ReplyReader::isFinished() const
{
    return m_reply->isFinished();
}

QByteArray ReplyReader::takeResult()
{
    // Bytes that came with the end of the reply may still be unread. Reading them can itself fail,
    // on the size limit or in the handler, so m_failure is looked at afterwards.
    readBytes();
    m_inactivityTimer->stop();
    m_deadlineTimer->stop();
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_timeout != Timeout::None)
        throw timeoutError();
    const QString domain = providerServiceDomain(m_endpoint.provider());
    const int status = statusOf(*m_reply);
    // Checked before the network error, because Qt also reports an error for statuses such as 404,
    // and for the abort after a full error body; the status and the body tell more.
    if (status != 0 && !isSuccess(status))
        throw HttpStatusError(domain, status, m_endpoint.cleaned(QString::fromUtf8(m_body)));
    // Reached with a successful status as well: a 200 reply whose connection drops part-way ends
    // here, and its partial body is not returned.
    if (m_reply->error() != QNetworkReply::NoError) {
        const QString text = QStringLiteral("The connection to %1 failed: %2")
                                 .arg(providerName(m_endpoint.provider()), m_endpoint.cleaned(m_reply->errorString()));
        if (isUnreachable(m_reply->error()))
            throw ProviderUnreachableError(domain, -1, text);
        throw AppError(domain, -1, text);
    }
    return std::exchange(m_body, QByteArray());
}

void ReplyReader::readAvailable()
{
    restartInactivityTimer();
    readBytes();
}

void ReplyReader::readBytes()
{
    // Once stopped, nothing more is taken, not even by the last read in takeResult(). An aborted
    // reply is closed and can no longer be read.
    if (m_stopped || !m_reply->isOpen())
        return;
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return;
    if (!isSuccess(statusOf(*m_reply))) {
        keepErrorBody(bytes);
        return;
    }
    // Counted apart from m_body, which stays empty while a successful reply is streamed. This also
    // covers a reply that declares no length or a wrong one.
    m_received += bytes.size();
    if (m_received > maxBodyBytes) {
        fail(std::make_exception_ptr(tooLargeError()));
        return;
    }
    handOver(bytes);
}

void ReplyReader::limitReadBuffer()
{
    m_reply->setReadBufferSize(readBufferBytes);
}

void ReplyReader::checkDeclaredLength()
{
    restartInactivityTimer();
    if (m_stopped || !isSuccess(statusOf(*m_reply)))
        return;
    // A body announced as too large is refused before any of it is read.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBodyBytes)
        fail(std::make_exception_ptr(tooLargeError()));
}

void ReplyReader::keepErrorBody(const QByteArray &bytes)
{
    // With 60 KiB kept and 10 KiB arriving, 4 KiB are added and the reply is stopped at 64 KiB. No
    // failure is recorded, so takeResult() goes on to throw the HttpStatusError.
    m_body += bytes.left(maxErrorBodyBytes - m_body.size());
    if (m_body.size() >= maxErrorBodyBytes)
        stop(); // the status and the start of the body say enough
}

void ReplyReader::handOver(const QByteArray &bytes)
{
    if (!m_onStreamBytes) {
        m_body += bytes;
        return;
    }
    try {
        m_onStreamBytes(bytes);
    } catch (...) {
        // An exception must not travel through Qt's signal delivery, so it is kept here and thrown
        // again by takeResult().
        fail(std::current_exception());
    }
}

void ReplyReader::restartInactivityTimer()
{
    // Signals can still arrive between stop() and the queued abort; they must not start the timer
    // again.
    if (!m_stopped)
        m_inactivityTimer->start(m_timeouts.inactivity);
}

void ReplyReader::timeOut(Timeout timeout)
{
    if (m_stopped)
        return;
    m_timeout = timeout;
    stop();
}

void ReplyReader::fail(std::exception_ptr failure)
{
    if (m_stopped)
        return;
    m_failure = std::move(failure);
    stop();
}

void ReplyReader::stop()
{
    m_stopped = true;
    m_inactivityTimer->stop();
    m_deadlineTimer->stop();
    // Queued with the reply as context: the abort runs from the event loop, and is dropped if the
    // reply is deleted before that.
    QMetaObject::invokeMethod(m_reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
}

AppError ReplyReader::tooLargeError() const
{
    return AppError(providerServiceDomain(m_endpoint.provider()), -1,
                    QStringLiteral("The reply of %1 is larger than %2 MiB; the request was stopped.")
                        .arg(providerName(m_endpoint.provider()))
                        .arg(maxBodyBytes / (1024 * 1024)));
}

AppError ReplyReader::timeoutError() const
{
    const QString name = providerName(m_endpoint.provider());
    const QString text = m_timeout == Timeout::Deadline
        ? QStringLiteral("%1 did not finish within %2; the request was stopped.")
              .arg(name, durationText(m_timeouts.deadline))
        : QStringLiteral("%1 sent nothing for %2; the request was stopped.")
              .arg(name, durationText(m_timeouts.inactivity));
    return AppError(providerServiceDomain(m_endpoint.provider()), -1, text);
}

} // namespace quorvel
