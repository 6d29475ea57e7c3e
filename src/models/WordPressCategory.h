#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace quorvel {

// A post category as a WordPress site's REST interface delivers it. Equal
// when both the id and the name are equal.
struct WordPressCategory
{
    qint64 id = 0;
    QString name;

    // Requires "id" (a whole number) and "name"; throws AppError naming the key.
    static WordPressCategory decode(const QJsonObject &json);
    // Compact JSON text of "id" and "name".
    QByteArray encode() const;

    bool operator==(const WordPressCategory &) const = default;
};

} // namespace quorvel
