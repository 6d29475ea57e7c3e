#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Reads the typed keys of one JSON object as a web service delivers it, for
// records decoded straight from JSON (not from the store's maps, where
// DocumentReader reads). A null counts as absent; a required key that is
// absent, or any key of the wrong type, throws an AppError of the domain
// "DocumentDecoding" that names the record and the key, never the value.
class JsonObjectReader
{
public:
    // `recordName` names the record in errors ("WordPressPost"); `keyPrefix`
    // places a nested object inside it ("title.").
    JsonObjectReader(QJsonObject object, QString recordName, QString keyPrefix = {});

    QString string(const QString &key) const;
    // A JSON number without a fraction.
    qint64 integer(const QString &key) const;
    // The reader of a nested object.
    JsonObjectReader object(const QString &key) const;
    std::optional<JsonObjectReader> optionalObject(const QString &key) const;
    std::optional<QJsonArray> optionalArray(const QString &key) const;
    // The reader of each element of an array read under `key`; every element must be an object.
    QList<JsonObjectReader> objects(const QString &key, const QJsonArray &array) const;

    [[noreturn]] void fail(const QString &key, const QString &problem) const;

private:
    // The value under `key`, or an undefined value when it is absent or null.
    QJsonValue present(const QString &key) const;
    QJsonValue required(const QString &key) const;
    JsonObjectReader nested(const QString &path, const QJsonValue &value) const;

    QJsonObject m_object;
    QString m_recordName;
    QString m_keyPrefix;
};

} // namespace quorvel
