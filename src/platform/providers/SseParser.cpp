/*
 * Cuts the byte stream into lines, collects the fields of one event and emits it at a blank line.
 * Bytes are decoded from UTF-8 only once their line is complete, so a character split between two
 * feed() calls survives. All state lives in members, so one parser serves one stream.
 */
#include "SseParser.h"

namespace quorvel {

QList<SseEvent> SseParser::feed(QByteArrayView bytes)
{
    QList<SseEvent> events;
    for (const char byte : bytes) {
        // processLine() can set this too; events completed earlier in the same call are still
        // returned.
        if (m_overflowed)
            break;
        if (m_skipLineFeed) {
            m_skipLineFeed = false;
            if (byte == '\n')
                continue;
        }
        if (byte == '\r' || byte == '\n') {
            m_skipLineFeed = byte == '\r';
            processLine(m_line, events);
            m_line.clear();
            continue;
        }
        if (m_line.size() == maxBytes) {
            m_overflowed = true;
            break;
        }
        m_line.append(byte);
    }
    return events;
}

void SseParser::processLine(const QByteArray &line, QList<SseEvent> &events)
{
    if (line.isEmpty()) {
        dispatch(events);
        return;
    }
    if (line.startsWith(':'))
        return;
    const qsizetype colon = line.indexOf(':');
    const QByteArray field = colon < 0 ? line : line.left(colon);
    QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
    if (value.startsWith(' '))
        value.remove(0, 1);
    if (field == "event") {
        m_type = QString::fromUtf8(value);
    } else if (field == "data") {
        // Counts UTF-8 bytes plus the joining line feed: the values "ab" and "c" make 2, then 2 +
        // 1 + 1 = 4.
        m_dataBytes += value.size() + (m_hasData ? 1 : 0);
        if (m_dataBytes > maxBytes) {
            m_overflowed = true;
            return;
        }
        if (m_hasData)
            m_data.append(QLatin1Char('\n'));
        m_data.append(QString::fromUtf8(value));
        m_hasData = true;
    }
}

void SseParser::dispatch(QList<SseEvent> &events)
{
    if (m_hasData)
        events.append(SseEvent{m_type, m_data});
    m_type.clear();
    m_data.clear();
    m_dataBytes = 0;
    m_hasData = false;
}

} // namespace quorvel
