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
class SseParser
{
public:
    // Parses `bytes` and returns the events they complete, in order.
    QList<SseEvent> feed(QByteArrayView bytes);

private:
    void processLine(const QByteArray &line, QList<SseEvent> &events);
    void dispatch(QList<SseEvent> &events);

    QByteArray m_line;
    bool m_skipLineFeed = false; // the last byte was a CR: a following LF belongs to it
    QString m_type;
    QString m_data;
    bool m_hasData = false;
};

} // namespace quorvel
