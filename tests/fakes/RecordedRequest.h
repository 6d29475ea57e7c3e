#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace quorvel::test {

// One part of a multipart/form-data body.
struct MultipartPart
{
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray body;
};

// A request as the fake provider server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;                      // as sent, percent-encoding kept
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The body as a JSON object (empty when it is not one).
    QJsonObject json() const;
    // The parts of a multipart/form-data body, in order (empty for other bodies).
    QList<MultipartPart> multipartParts() const;
};

} // namespace quorvel::test
