#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace quorvel {

// Small readers shared by the provider services.
class ProviderJson
{
public:
    // The JSON object in `text`, or none when it is not one.
    static std::optional<QJsonObject> object(const QByteArray &text);
    static std::optional<QJsonObject> object(const QString &text);

    // The readable message of a provider's error object ({"message": ...}),
    // else its compact JSON text.
    static QString errorMessage(const QJsonValue &error);
};

} // namespace quorvel
