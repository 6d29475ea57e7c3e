/*
 * Reads a recorded request's body back as a JSON object or as form parts. For form parts, the
 * boundary comes from the content-type header, the body is cut at each delimiter, and every slice
 * goes through parsePart(), which separates headers from content. Unreadable input gives empty
 * results rather than an error.
 */
#include "RecordedRequest.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace quorvel::test {

namespace {

QByteArray boundaryOf(const QByteArray &contentType)
{
    static const QRegularExpression pattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString dispositionParameter(const QByteArray &disposition, const QString &name)
{
    // The word boundary keeps a search for "name" from matching inside "filename", whichever of
    // the two comes first.
    const QRegularExpression pattern(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    return pattern.match(QString::fromUtf8(disposition)).captured(1);
}

MultipartPart parsePart(const QByteArray &raw)
{
    MultipartPart part;
    // A blank line ends the headers; without one the part comes back with all its fields empty.
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return part;
    for (const QByteArray &line : raw.left(headerEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
            part.name = dispositionParameter(value, QStringLiteral("name"));
            part.fileName = dispositionParameter(value, QStringLiteral("filename"));
        } else if (name == "content-type") {
            part.contentType = value;
        }
    }
    part.body = raw.mid(headerEnd + 4);
    return part;
}

} // namespace

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QList<MultipartPart> RecordedRequest::multipartParts() const
{
    const QByteArray boundary = boundaryOf(header("content-type"));
    QList<MultipartPart> parts;
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        const qsizetype start = position + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0)
            break;
        // With the body "--XY\r\nA: b\r\n\r\nhi\r\n--XY--", start is 4 and next is 16, so the
        // slice is the 10 bytes from 6, without the line breaks around it. The search resumes at
        // 18, where "--" after the delimiter ends the loop.
        parts.append(parsePart(body.mid(start + 2, next - start - 2)));
        position = next + 2;
    }
    return parts;
}

} // namespace quorvel::test
