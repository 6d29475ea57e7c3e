/*
 * Plays scripted replies to requests on a loopback port, so that provider clients can be tested
 * without a network. accept() wraps an incoming socket in a FakeServerConnection, which hands its
 * request to answer(); that records it and plays the next queued reply, or the fallback once the
 * queue is empty. Replies go out in the order queued, whatever the request asks for, so tests must
 * enqueue them in the order of their requests.
 */
#include "FakeProviderServer.h"

#include "FakeServerConnection.h"

#include "support/RunTask.h"

namespace quorvel::test {

FakeProviderServer::FakeProviderServer(QObject *parent)
    : QObject(parent)
    , m_fallback(FakeReply::body(500, "no scripted reply", "text/plain"))
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeProviderServer::accept);
    // Port 0 lets the system pick a free port, so tests running side by side do not collide;
    // port() tells which.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("The fake provider server could not listen: %s", qPrintable(m_server.errorString()));
}

FakeProviderServer::~FakeProviderServer() = default;

quint16 FakeProviderServer::port() const
{
    return m_server.serverPort();
}

QString FakeProviderServer::serviceUrl(const QString &providerSegment) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(port()).arg(QLatin1String(accountSegment), providerSegment);
}

QByteArray FakeProviderServer::pathFor(const QByteArray &apiPath, const QString &providerSegment)
{
    return QByteArray("/") + accountSegment + "/" + providerSegment.toLatin1() + apiPath;
}

void FakeProviderServer::enqueue(FakeReply reply)
{
    m_queue.append(std::move(reply));
}

void FakeProviderServer::setFallbackReply(FakeReply reply)
{
    m_fallback = std::move(reply);
}

void FakeProviderServer::release(const QString &gate)
{
    // Recorded before the connections are resumed, because they look the gate up in this set.
    m_releasedGates.insert(gate);
    for (FakeServerConnection *connection : findChildren<FakeServerConnection *>())
        connection->resume();
}

void FakeProviderServer::closeConnections()
{
    for (FakeServerConnection *connection : findChildren<FakeServerConnection *>())
        connection->abort();
}

void FakeProviderServer::shutDown()
{
    m_server.close();
    closeConnections();
}

bool FakeProviderServer::waitForRequests(int count)
{
    return processEventsUntil([&] { return requestCount() >= count; });
}

void FakeProviderServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        new FakeServerConnection(
            socket,
            [this](FakeServerConnection *connection, const RecordedRequest &request) { answer(connection, request); },
            [this](const QString &gate) { return m_releasedGates.contains(gate); }, this);
    }
}

void FakeProviderServer::answer(FakeServerConnection *connection, const RecordedRequest &request)
{
    m_requests.append(request);
    // Keeps the highest number of requests that were being answered at once.
    m_maxActive = std::max(m_maxActive, ++m_active);
    connect(connection, &FakeServerConnection::finished, this, [this] { --m_active; });
    connect(connection, &FakeServerConnection::bodyBytesWritten, this,
            [this](qint64 count) { m_bodyBytesSent += count; });
    // Emitted before the reply is picked, so a slot called directly can still enqueue the one for
    // this request.
    emit requestReceived();
    connection->play(m_queue.isEmpty() ? m_fallback : m_queue.takeFirst());
}

} // namespace quorvel::test

#include "moc_FakeProviderServer.cpp"
