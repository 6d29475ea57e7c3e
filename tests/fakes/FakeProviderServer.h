#pragma once

#include "FakeReply.h"
#include "RecordedRequest.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpServer>

namespace quorvel::test {

class FakeServerConnection;

// An in-process HTTP/1.1 server on 127.0.0.1 (a free port) that stands in
// for the providers and the key proxy in tests. It answers each request with
// the next scripted reply (or the fallback reply), records every request and
// counts how many were being answered at once. It runs on the thread that
// made it, driven by that thread's event loop.
class FakeProviderServer : public QObject
{
    Q_OBJECT
public:
    // The account segment of every service URL this server hands out.
    static constexpr auto accountSegment = "5eed1234";

    explicit FakeProviderServer(QObject *parent = nullptr);
    ~FakeProviderServer() override;

    quint16 port() const;
    // A service URL shaped like a key proxy's: the server's address, the
    // account segment and a provider segment of 8 hexadecimal digits.
    QString serviceUrl(const QString &providerSegment = QStringLiteral("00c0ffee")) const;
    // The path a request to `apiPath` under serviceUrl(providerSegment) arrives at.
    static QByteArray pathFor(const QByteArray &apiPath, const QString &providerSegment = QStringLiteral("00c0ffee"));

    // The reply of the next request not yet answered.
    void enqueue(FakeReply reply);
    // The reply of every request when nothing is queued (default: 500 "no scripted reply").
    void setFallbackReply(FakeReply reply);
    // Opens a gate that scripted replies wait for (now or later).
    void release(const QString &gate);
    // Closes every open connection (stalled replies included).
    void closeConnections();
    // Stops listening and closes every open connection, so that every call to
    // this server ends: Qt sends a request whose connection dropped before
    // the answer once more, and that second try is refused.
    void shutDown();

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    int activeRequests() const { return m_active; }
    int maxConcurrentRequests() const { return m_maxActive; }
    // Bytes of reply bodies handed to the sockets so far: with sendRepeated(),
    // how much a client let the server send before it stopped reading.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    // Runs the event loop until `count` requests have arrived (false when they did not).
    bool waitForRequests(int count);

signals:
    void requestReceived();

private:
    void accept();
    void answer(FakeServerConnection *connection, const RecordedRequest &request);

    QTcpServer m_server;
    QList<FakeReply> m_queue;
    FakeReply m_fallback;
    QSet<QString> m_releasedGates;
    QList<RecordedRequest> m_requests;
    int m_active = 0;
    int m_maxActive = 0;
    qint64 m_bodyBytesSent = 0;
};

} // namespace quorvel::test
