#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace quorvel {

// One server-sent event: its type (the `event:` field, empty when the
// server sent none) and its data (the `data:` lines joined by line feeds).
struct SseEvent
{
    QString type;
    QString data;

    bool operator==(const SseEvent &other) const = default;
};

// An incremental parser of a server-sent event stream, fed with the bytes as
// they arrive. Lines may end in LF, CRLF or CR, and an event or a line break
// may be split across reads. Comment lines (starting with ":") and events
// without data (keep-alives) produce nothing; `id` and `retry` fields are
// ignored. An event is complete at the blank line that ends it; an unfinished
// event at the end of the stream is dropped, as the format prescribes.
//
// A line, and the data of one event, may hold at most maxBytes bytes: a
// server that sends an endless line would otherwise fill the memory.
class SseParser
{
public:
    static constexpr qsizetype maxBytes = 1024 * 1024;

    // Parses `bytes` and returns the events they complete, in order. Once a
    // line or an event grows beyond maxBytes the parser stops there, takes
    // nothing more and reports overflowed().
    QList<SseEvent> feed(QByteArrayView bytes);

    bool overflowed() const { return m_overflowed; }

private:
    void processLine(const QByteArray &line, QList<SseEvent> &events);
    void dispatch(QList<SseEvent> &events);

    QByteArray m_line;
    bool m_skipLineFeed = false; // the last byte was a CR: a following LF belongs to it
    QString m_type;
    QString m_data;
    qsizetype m_dataBytes = 0;
    bool m_hasData = false;
    bool m_overflowed = false;
};

} // namespace quorvel
