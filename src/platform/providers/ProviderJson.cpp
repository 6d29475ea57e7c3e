/*
 * Reads JSON from provider replies without throwing: malformed text and a top-level array both
 * give none.
 */
#include "ProviderJson.h"

#include <QJsonDocument>

namespace quorvel {

std::optional<QJsonObject> ProviderJson::object(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> ProviderJson::object(const QString &text)
{
    return object(text.toUtf8());
}

QString ProviderJson::errorMessage(const QJsonValue &error)
{
    // toObject() gives an empty object for any other kind of value, so a plain string falls
    // through to the next test, and a number or null ends as {}.
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (message.isString())
        return message.toString();
    if (error.isString())
        return error.toString();
    return QString::fromUtf8(QJsonDocument(error.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace quorvel
