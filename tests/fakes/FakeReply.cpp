/*
 * Builds a reply as plain data: a factory fixes the kind and status, and chained calls add headers
 * and steps or set the ending. Nothing is sent here. Steps keep the order of the calls, which is
 * the order they are played in.
 */
#include "FakeReply.h"

#include <QJsonDocument>

namespace quorvel::test {

FakeReply::FakeReply(Kind kind, int status)
    : m_kind(kind)
    , m_status(status)
{
}

FakeReply FakeReply::body(int status, QByteArray body, QByteArray contentType)
{
    FakeReply reply(Kind::Whole, status);
    reply.m_body = std::move(body);
    return reply.withHeader("Content-Type", std::move(contentType));
}

FakeReply FakeReply::json(int status, const QJsonObject &object)
{
    return body(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeReply FakeReply::stream(int status, QByteArray contentType)
{
    return FakeReply(Kind::Streamed, status).withHeader("Content-Type", std::move(contentType));
}

FakeReply FakeReply::sized(int status, qint64 length, QByteArray contentType)
{
    FakeReply reply(Kind::Sized, status);
    // The length is not compared with what the steps send, so a reply can announce more bytes than
    // it delivers.
    reply.m_declaredLength = length;
    return reply.withHeader("Content-Type", std::move(contentType));
}

FakeReply FakeReply::silence()
{
    // The status 0 is never written, because play() returns before the head for this kind.
    return FakeReply(Kind::Silent, 0);
}

FakeReply &FakeReply::send(QByteArray bytes, int delayMs)
{
    m_steps.append(Step{std::move(bytes), delayMs, {}});
    return *this;
}

FakeReply &FakeReply::sendEvent(const QByteArray &data, const QByteArray &type, int delayMs)
{
    QByteArray event;
    if (!type.isEmpty())
        event += "event: " + type + "\n";
    // Type "x" and data "a" give "event: x", "data: a" and a blank line, which ends the event. The
    // data must be a single line, since a line break would end the field.
    event += "data: " + data + "\n\n";
    return send(event, delayMs);
}

FakeReply &FakeReply::sendRepeated(QByteArray pattern, qint64 totalBytes)
{
    m_steps.append(Step{std::move(pattern), 0, {}, {}, totalBytes});
    return *this;
}

FakeReply &FakeReply::waitFor(const QString &gate)
{
    m_steps.append(Step{{}, 0, gate});
    return *this;
}

FakeReply &FakeReply::waitOnClock(std::chrono::milliseconds delay)
{
    m_steps.append(Step{{}, 0, {}, delay});
    return *this;
}

FakeReply &FakeReply::thenDrop()
{
    m_ending = Ending::Drop;
    return *this;
}

FakeReply &FakeReply::thenStall()
{
    m_ending = Ending::Stall;
    return *this;
}

FakeReply &FakeReply::withHeader(QByteArray name, QByteArray value)
{
    // Headers are appended, not replaced: a second Content-Type is sent after the factory's own.
    m_headers.append({std::move(name), std::move(value)});
    return *this;
}

} // namespace quorvel::test
