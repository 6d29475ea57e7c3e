/*
 * Collects one request from a socket, passes it to a callback and plays the scripted reply as a
 * state machine on the event loop. play() writes the head, then playSteps() works through the
 * steps. A step that must wait returns to the event loop; a timer, resume() or the socket's
 * bytesWritten signal calls playSteps() again, which goes on from m_nextStep and the wait flags.
 * However the connection ends, close() reports it once and schedules the object's deletion.
 */
#include "FakeServerConnection.h"

#include "platform/system/ClockTimer.h"
#include "platform/system/Environment.h"

#include <QTimer>

namespace quorvel::test {

namespace {

// How far a repeated step may run ahead of the client: the rest is made only
// once the socket has passed this on.
constexpr qint64 generatedAhead = 256 * 1024;
constexpr qint64 generatedBlock = 64 * 1024;

QByteArray repeated(const QByteArray &pattern, qint64 size)
{
    // One copy more than fits, then cut: "abc" for 7 bytes is 7 / 3 + 1 = 3 copies, cut to
    // "abcabca". The pattern must not be empty, as its size is the divisor.
    QByteArray block = pattern.repeated(size / pattern.size() + 1);
    block.truncate(size);
    return block;
}

} // namespace

FakeServerConnection::FakeServerConnection(QTcpSocket *socket, RequestHandler onRequest, GateCheck isReleased,
                                           QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_onRequest(std::move(onRequest))
    , m_isReleased(std::move(isReleased))
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &FakeServerConnection::readRequest);
    connect(m_socket, &QTcpSocket::disconnected, this, &FakeServerConnection::close);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        // Without this check, bytes leaving the socket would cut a delay short: m_delayDone is
        // already set while a timer runs, so playSteps() would take the wait as over.
        if (m_generating)
            playSteps();
    });
    // Bytes that arrived before the connect above may raise no further readyRead. The request
    // handler can therefore run before this constructor returns.
    readRequest();
}

void FakeServerConnection::readRequest()
{
    m_buffer += m_socket->readAll();
    if (m_requestRead)
        return;
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    qsizetype contentLength = 0;
    std::optional<RecordedRequest> request = parseHeader(headerEnd, contentLength);
    // The 4 is the blank line's length: with headerEnd 50 and a 10-byte body, 64 bytes must be
    // there. Until then the next readyRead parses the header again from the start.
    if (!request || m_buffer.size() < headerEnd + 4 + contentLength)
        return;
    request->body = m_buffer.mid(headerEnd + 4, contentLength);
    m_requestRead = true;
    m_onRequest(this, *request);
}

std::optional<RecordedRequest> FakeServerConnection::parseHeader(qsizetype headerEnd, qsizetype &contentLength) const
{
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return std::nullopt;
    RecordedRequest request;
    request.method = requestLine[0];
    request.path = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    contentLength = request.header("content-length").toLongLong();
    return request;
}

void FakeServerConnection::play(const FakeReply &reply)
{
    // A copy, because timers and gates continue the reply after this call has returned.
    m_reply = reply;
    if (reply.kind() == FakeReply::Kind::Silent)
        return;
    writeHead();
    if (reply.kind() == FakeReply::Kind::Whole) {
        m_socket->write(reply.wholeBody());
        end();
        return;
    }
    playSteps();
}

void FakeServerConnection::writeHead()
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply->status()) + " Scripted\r\n";
    for (const auto &[name, value] : m_reply->headers())
        head += name + ": " + value + "\r\n";
    if (m_reply->kind() == FakeReply::Kind::Whole)
        head += "Content-Length: " + QByteArray::number(m_reply->wholeBody().size()) + "\r\n";
    else if (m_reply->kind() == FakeReply::Kind::Sized)
        head += "Content-Length: " + QByteArray::number(m_reply->declaredLength()) + "\r\n";
    else
        head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
    m_socket->flush();
}

void FakeServerConnection::playSteps()
{
    const QList<FakeReply::Step> &steps = m_reply->steps();
    while (m_nextStep < steps.size()) {
        const FakeReply::Step &step = steps[m_nextStep];
        if (!step.gate.isEmpty()) {
            // Asked again on each resume(), so the release of a different gate leaves the step
            // waiting.
            m_waiting = !m_isReleased(step.gate);
            if (m_waiting)
                return;
            ++m_nextStep;
            continue;
        }
        if (step.clockWait.count() > 0 && !m_delayDone) {
            m_delayDone = true;
            waitOnClock(step.clockWait);
            return;
        }
        // A delayed step is visited twice: send("x", 5) first sets the flag, starts the 5 ms timer
        // and returns; the second visit skips this branch, clears the flag and writes.
        if (step.delayMs > 0 && !m_delayDone) {
            m_delayDone = true;
            QTimer::singleShot(step.delayMs, this, &FakeServerConnection::playSteps);
            return;
        }
        m_delayDone = false;
        if (step.repeatedSize > 0) {
            if (!generate(step))
                return;
        } else if (!step.bytes.isEmpty()) {
            // Empty bytes are skipped because a chunk of size 0 would end a chunked body.
            writeBody(step.bytes);
        }
        ++m_nextStep;
    }
    end();
}

bool FakeServerConnection::generate(const FakeReply::Step &step)
{
    m_generating = true;
    while (m_generated < step.repeatedSize) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        // At most this much waits in the socket before the next block is made: with nothing passed
        // on, four blocks of 64 KiB reach the limit of 256 KiB.
        if (m_socket->bytesToWrite() >= generatedAhead)
            return false; // goes on from bytesWritten
        const qint64 size = std::min(generatedBlock, step.repeatedSize - m_generated);
        writeBody(repeated(step.bytes, size));
        m_generated += size;
    }
    // Reset so that a later repeated step starts from zero.
    m_generating = false;
    m_generated = 0;
    return true;
}

void FakeServerConnection::writeBody(const QByteArray &bytes)
{
    // A chunk is its size in hexadecimal, then the data: 26 bytes are announced as "1a".
    if (m_reply->kind() == FakeReply::Kind::Streamed)
        m_socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    else
        m_socket->write(bytes);
    m_socket->flush();
    // Counts the body alone, without the chunk framing.
    emit bodyBytesWritten(bytes.size());
}

void FakeServerConnection::waitOnClock(std::chrono::milliseconds delay)
{
    if (!m_clockTimer) {
        // Made without a parent, so the unique_ptr is its sole owner. Later waits reuse it.
        m_clockTimer.reset(Environment::current().clock().createTimer(nullptr));
        m_clockTimer->setSingleShot(true);
        connect(m_clockTimer.get(), &ClockTimer::timeout, this, &FakeServerConnection::playSteps);
    }
    m_clockTimer->start(delay);
}

void FakeServerConnection::resume()
{
    if (m_waiting)
        playSteps();
}

void FakeServerConnection::abort()
{
    m_socket->abort();
    // The socket's disconnected signal may already have run close(); m_finished then makes this
    // call do nothing.
    close();
}

void FakeServerConnection::end()
{
    switch (m_reply->ending()) {
    case FakeReply::Ending::Complete:
        if (m_reply->kind() == FakeReply::Kind::Streamed)
            m_socket->write("0\r\n\r\n");
        // Qt writes out pending data before it closes, so the end of the body is not lost.
        m_socket->disconnectFromHost();
        break;
    case FakeReply::Ending::Drop:
        // Closing after the data written so far, without the closing chunk.
        m_socket->disconnectFromHost();
        break;
    // The connection stays open until the client leaves or abort() is called.
    case FakeReply::Ending::Stall:
        break;
    }
}

void FakeServerConnection::close()
{
    if (m_finished)
        return;
    m_finished = true;
    // A closed connection plays nothing more, so no step waits on the clock.
    if (m_clockTimer)
        m_clockTimer->stop();
    emit finished();
    // Deferred, because close() can run inside a signal of the socket that this object owns.
    deleteLater();
}

} // namespace quorvel::test

#include "moc_FakeServerConnection.cpp"
