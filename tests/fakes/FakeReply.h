#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace quorvel::test {

// A scripted answer of the fake provider server: a whole body, a stream of
// chunks (chunked transfer encoding) with optional delays and gates that the
// test opens, an ending (complete, dropped part-way, stalled), or no answer
// at all. Delays are real but meant to be a few milliseconds.
class FakeReply
{
public:
    enum class Kind { Whole, Streamed, Silent };
    enum class Ending { Complete, Drop, Stall };

    struct Step
    {
        QByteArray bytes;
        int delayMs = 0;
        QString gate; // when set, a step that only waits for the gate to be released
    };

    // A body sent at once with its Content-Length.
    static FakeReply body(int status, QByteArray body, QByteArray contentType = "application/json");
    static FakeReply json(int status, const QJsonObject &object);
    // A chunked reply (an event stream by default); fill it with send() and sendEvent().
    static FakeReply stream(int status = 200, QByteArray contentType = "text/event-stream");
    // Reads the request and never answers.
    static FakeReply silence();

    // One chunk of the stream, written after `delayMs`.
    FakeReply &send(QByteArray bytes, int delayMs = 0);
    // One server-sent event ("event: <type>" when a type is given, "data: <data>", blank line).
    FakeReply &sendEvent(const QByteArray &data, const QByteArray &type = {}, int delayMs = 0);
    // The following chunks wait until the test calls FakeProviderServer::release(gate).
    FakeReply &waitFor(const QString &gate);
    // Closes the connection without finishing the body.
    FakeReply &thenDrop();
    // Keeps the connection open and sends nothing more.
    FakeReply &thenStall();
    FakeReply &withHeader(QByteArray name, QByteArray value);

    Kind kind() const { return m_kind; }
    Ending ending() const { return m_ending; }
    int status() const { return m_status; }
    const QByteArray &wholeBody() const { return m_body; }
    const QList<Step> &steps() const { return m_steps; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }

private:
    FakeReply(Kind kind, int status);

    Kind m_kind;
    int m_status;
    Ending m_ending = Ending::Complete;
    QByteArray m_body;
    QList<Step> m_steps;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};

} // namespace quorvel::test
