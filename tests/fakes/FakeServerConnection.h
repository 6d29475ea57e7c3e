#pragma once

#include "FakeReply.h"
#include "RecordedRequest.h"

#include "platform/system/ClockTimer.h"

#include <QObject>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::test {

// One client connection of the fake provider server: reads one HTTP/1.1
// request, hands it to the server, then plays the scripted reply and closes.
class FakeServerConnection : public QObject
{
    Q_OBJECT
public:
    using RequestHandler = std::function<void(FakeServerConnection *, const RecordedRequest &)>;
    using GateCheck = std::function<bool(const QString &gate)>;

    FakeServerConnection(QTcpSocket *socket, RequestHandler onRequest, GateCheck isReleased, QObject *parent);

    void play(const FakeReply &reply);
    // Lets a reply waiting at a gate go on (when the gate is now released).
    void resume();
    // Closes the connection at once, whatever the reply was doing.
    void abort();

signals:
    // The request has been answered, dropped or the client went away.
    void finished();
    // `count` bytes of the reply's body have been handed to the socket.
    void bodyBytesWritten(qint64 count);

private:
    void readRequest();
    std::optional<RecordedRequest> parseHeader(qsizetype headerEnd, qsizetype &contentLength) const;
    void writeHead();
    void playSteps();
    bool generate(const FakeReply::Step &step);
    void writeBody(const QByteArray &bytes);
    void waitOnClock(std::chrono::milliseconds delay);
    void end();
    void close();

    QTcpSocket *m_socket;
    RequestHandler m_onRequest;
    GateCheck m_isReleased;
    QByteArray m_buffer;
    bool m_requestRead = false;
    std::optional<FakeReply> m_reply;
    qsizetype m_nextStep = 0;
    bool m_delayDone = false;
    bool m_waiting = false;
    bool m_generating = false;
    qint64 m_generated = 0; // of the repeated step being played
    std::unique_ptr<ClockTimer> m_clockTimer;
    bool m_finished = false;
};

} // namespace quorvel::test
