/*
 * Builds the header lines of the PDF reader's output and parses that output from chunks cut at any
 * point. Parsing starts in `reading`, where whole lines are taken off m_pending, until a text or
 * error header turns the same buffer over to the body. A malformed line or an oversized body leads
 * to `broken`, which is final: later bytes are refused.
 */
#include "PdfTextOutput.h"

#include <QList>

namespace quorvel {

namespace {

// A header line is a few words and numbers: anything longer is no header.
constexpr qsizetype maxHeaderLineBytes = 64;

} // namespace

QByteArray PdfTextOutput::progressLine(int pagesRead, int pageCount)
{
    return "progress " + QByteArray::number(pagesRead) + ' ' + QByteArray::number(pageCount) + '\n';
}

QByteArray PdfTextOutput::textHeader()
{
    return QByteArrayLiteral("text\n");
}

QByteArray PdfTextOutput::errorHeader(int code)
{
    return "error " + QByteArray::number(code) + '\n';
}

PdfTextOutput::PdfTextOutput(qint64 maxBodyBytes)
    : m_maxBodyBytes(maxBodyBytes)
{
}

bool PdfTextOutput::take(const QByteArray &bytes, const DocumentTextReader::PageProgress &progress)
{
    if (m_state == State::text || m_state == State::error)
        return takeBody(bytes);
    if (m_state == State::broken)
        return false;
    m_pending += bytes;
    qsizetype lineEnd;
    // One chunk may hold several lines or part of one: "progress 1 9\nprog" reports page 1 of 9
    // and keeps "prog" for the next call. The state is checked each time because line ends after
    // the header belong to the body.
    while (m_state == State::reading && (lineEnd = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(lineEnd);
        m_pending.remove(0, lineEnd + 1);
        if (!takeLine(line, progress)) {
            m_state = State::broken;
            return false;
        }
    }
    if (m_state == State::reading) {
        // Without this limit, output that never ends its line would grow m_pending without bound.
        if (m_pending.size() <= maxHeaderLineBytes)
            return true;
        m_state = State::broken;
        return false;
    }
    // The header ended: what followed it is the body's start.
    const QByteArray start = std::exchange(m_pending, QByteArray());
    // m_pending had to be emptied first: takeBody counts and appends to it, so the start would
    // otherwise be doubled.
    return takeBody(start);
}

bool PdfTextOutput::takeLine(const QByteArray &line, const DocumentTextReader::PageProgress &progress)
{
    // Exactly one space may separate words; a second one yields an empty word, and the count no
    // longer fits.
    const QList<QByteArray> words = line.split(' ');
    bool numbersRead = true;
    if (words.size() == 3 && words[0] == "progress") {
        const int pagesRead = words[1].toInt(&numbersRead);
        bool countRead = false;
        const int pageCount = words[2].toInt(&countRead);
        if (!numbersRead || !countRead)
            return false;
        if (progress)
            progress(pagesRead, pageCount);
        return true;
    }
    if (line == textHeader().chopped(1)) {
        m_state = State::text;
        return true;
    }
    if (words.size() == 2 && words[0] == "error") {
        m_errorCode = words[1].toInt(&numbersRead);
        // Set even when the code is no number; take() then replaces it with `broken`.
        m_state = State::error;
        return numbersRead;
    }
    return false;
}

bool PdfTextOutput::takeBody(const QByteArray &bytes)
{
    // The limit itself still fits: with 10 allowed and 8 held, 2 more bytes pass and 3 are
    // refused. The flag lets the caller tell this from malformed output.
    if (m_pending.size() + bytes.size() > m_maxBodyBytes) {
        m_overflowed = true;
        m_pending.clear();
        m_state = State::broken;
        return false;
    }
    m_pending += bytes;
    return true;
}

QString PdfTextOutput::body() const
{
    if (m_state != State::text && m_state != State::error)
        return QString();
    // Decoded only as a whole, since a chunk may end in the middle of a multi-byte character.
    return QString::fromUtf8(m_pending);
}

} // namespace quorvel
