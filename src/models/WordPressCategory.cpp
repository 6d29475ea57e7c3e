#include "WordPressCategory.h"

#include "JsonObjectReader.h"

#include <QJsonDocument>

namespace quorvel {

WordPressCategory WordPressCategory::decode(const QJsonObject &json)
{
    const JsonObjectReader reader(json, QStringLiteral("WordPressCategory"));
    return {reader.integer(QStringLiteral("id")), reader.string(QStringLiteral("name"))};
}

QByteArray WordPressCategory::encode() const
{
    // QJsonObject writes its keys sorted, which is already "id", "name".
    const QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace quorvel
