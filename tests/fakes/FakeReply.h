#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

namespace quorvel::test {

// A scripted answer of the fake provider server: a whole body, a stream of
// chunks (chunked transfer encoding) or a body of a declared length, sent in
// steps with optional delays, waits on the test's clock and gates that the
// test opens; an ending (complete, dropped part-way, stalled), or no answer
// at all. Millisecond delays are real but meant to be a few milliseconds;
// waits on the clock take no real time.
class FakeReply
{
public:
    enum class Kind { Whole, Streamed, Sized, Silent };
    enum class Ending { Complete, Drop, Stall };

    struct Step
    {
        QByteArray bytes;
        int delayMs = 0;
        QString gate;                          // when set, a step that only waits for the gate to be released
        std::chrono::milliseconds clockWait{}; // when set, a step that only waits on the environment's clock
        qint64 repeatedSize = 0;               // when set, `bytes` repeated to this many bytes, made as they are read
    };

    // A body sent at once with its Content-Length.
    static FakeReply body(int status, QByteArray body, QByteArray contentType = "application/json");
    static FakeReply json(int status, const QJsonObject &object);
    // A chunked reply (an event stream by default); fill it with send() and sendEvent().
    static FakeReply stream(int status = 200, QByteArray contentType = "text/event-stream");
    // A body announced with a Content-Length of `length` bytes and sent in
    // steps without chunking; fill it with send() and sendRepeated().
    static FakeReply sized(int status, qint64 length, QByteArray contentType = "application/json");
    // Reads the request and never answers.
    static FakeReply silence();

    // One chunk of the stream, written after `delayMs`.
    FakeReply &send(QByteArray bytes, int delayMs = 0);
    // One server-sent event ("event: <type>" when a type is given, "data: <data>", blank line).
    FakeReply &sendEvent(const QByteArray &data, const QByteArray &type = {}, int delayMs = 0);
    // `pattern` repeated to `totalBytes`, made only as fast as the client
    // reads it: hundreds of megabytes cost the test no memory.
    FakeReply &sendRepeated(QByteArray pattern, qint64 totalBytes);
    // The following chunks wait until the test calls FakeProviderServer::release(gate).
    FakeReply &waitFor(const QString &gate);
    // The following chunks wait until the environment's clock (the test's
    // manual clock) has moved on by `delay`.
    FakeReply &waitOnClock(std::chrono::milliseconds delay);
    // Closes the connection without finishing the body.
    FakeReply &thenDrop();
    // Keeps the connection open and sends nothing more.
    FakeReply &thenStall();
    FakeReply &withHeader(QByteArray name, QByteArray value);

    Kind kind() const { return m_kind; }
    Ending ending() const { return m_ending; }
    int status() const { return m_status; }
    const QByteArray &wholeBody() const { return m_body; }
    qint64 declaredLength() const { return m_declaredLength; }
    const QList<Step> &steps() const { return m_steps; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }

private:
    FakeReply(Kind kind, int status);

    Kind m_kind;
    int m_status;
    Ending m_ending = Ending::Complete;
    QByteArray m_body;
    qint64 m_declaredLength = 0;
    QList<Step> m_steps;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};

} // namespace quorvel::test
