#pragma once

#include "services/DocumentTextReader.h"

#include <QByteArray>
#include <QString>

namespace quorvel {

// What the PDF text reader's child process (quorvel-pdf-text) writes on its
// standard output, and the app's reading of it as it arrives:
//   progress <pages read> <page count>\n    after each page
//   text\n<the text in UTF-8, to the end>   when it read the PDF, or
//   error <code>\n<the reason, to the end>  when it failed (an AppError of
//                                           DocumentTextReader's domain)
// The reading keeps at most `maxBodyBytes` of the body: a child that writes
// more is refused, so the app's memory stays bounded whatever the child does.
class PdfTextOutput
{
public:
    static QByteArray progressLine(int pagesRead, int pageCount);
    static QByteArray textHeader();
    static QByteArray errorHeader(int code);

    enum class State { reading, text, error, broken };

    explicit PdfTextOutput(qint64 maxBodyBytes);

    // Takes the next bytes, calling `progress` for each progress line. False
    // when they break the format or carry the body past its limit.
    bool take(const QByteArray &bytes, const DocumentTextReader::PageProgress &progress);

    State state() const { return m_state; }
    bool overflowed() const { return m_overflowed; }
    int errorCode() const { return m_errorCode; }
    // The text or the reason, once its header came.
    QString body() const;

private:
    bool takeLine(const QByteArray &line, const DocumentTextReader::PageProgress &progress);
    bool takeBody(const QByteArray &bytes);

    qint64 m_maxBodyBytes;
    State m_state = State::reading;
    bool m_overflowed = false;
    int m_errorCode = 0;
    QByteArray m_pending; // a line not yet ended, then the body
};

} // namespace quorvel
