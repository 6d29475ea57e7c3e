/*
 * Looks up keys in one JSON object and checks their types, reporting a problem by throwing through
 * fail(). The getters go through present(), directly or by way of required(), so null and absent
 * are treated alike. Nested readers keep the record name and extend the key prefix, so that an
 * error deep inside still gives the full path.
 */
#include "JsonObjectReader.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

namespace quorvel {

JsonObjectReader::JsonObjectReader(QJsonObject object, QString recordName, QString keyPrefix)
    : m_object(std::move(object))
    , m_recordName(std::move(recordName))
    , m_keyPrefix(std::move(keyPrefix))
{
}

void JsonObjectReader::fail(const QString &key, const QString &problem) const
{
    // A nested key reads like this: WordPressPost: key "title.text" is missing.
    throw AppError(errorDomain::documentDecoding, -1,
                   QStringLiteral("%1: key \"%2%3\" %4").arg(m_recordName, m_keyPrefix, key, problem));
}

QJsonValue JsonObjectReader::present(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    // Folding null into undefined here lets the callers make a single test.
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

QJsonValue JsonObjectReader::required(const QString &key) const
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        fail(key, QStringLiteral("is missing"));
    return value;
}

QString JsonObjectReader::string(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        fail(key, QStringLiteral("is not text"));
    return value.toString();
}

qint64 JsonObjectReader::integer(const QString &key) const
{
    const QJsonValue value = required(key);
    // Called before the type check without harm: a value that is no number is refused by
    // isDouble() below. For 2.5 it gives 0, which differs from 2.5 and fails, while a real 0
    // passes.
    const qint64 whole = value.toInteger();
    // toInteger() gives 0 for a fraction or a number out of range.
    if (!value.isDouble() || double(whole) != value.toDouble())
        fail(key, QStringLiteral("is not a whole number"));
    return whole;
}

JsonObjectReader JsonObjectReader::nested(const QString &path, const QJsonValue &value) const
{
    if (!value.isObject())
        fail(path, QStringLiteral("is not an object"));
    // The dot is added here, so `path` comes without one: "title" turns the prefix into "title.".
    return JsonObjectReader(value.toObject(), m_recordName, m_keyPrefix + path + QLatin1Char('.'));
}

JsonObjectReader JsonObjectReader::object(const QString &key) const
{
    return nested(key, required(key));
}

std::optional<JsonObjectReader> JsonObjectReader::optionalObject(const QString &key) const
{
    const QJsonValue value = present(key);
    // Only absence gives none; a present value of another type still throws in nested().
    if (value.isUndefined())
        return std::nullopt;
    return nested(key, value);
}

std::optional<QJsonArray> JsonObjectReader::optionalArray(const QString &key) const
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isArray())
        fail(key, QStringLiteral("is not an array"));
    return value.toArray();
}

QList<JsonObjectReader> JsonObjectReader::objects(const QString &key, const QJsonArray &array) const
{
    QList<JsonObjectReader> readers;
    // The index goes into the path, so a key of the third element is reported as "items[2].name".
    // One element that is no object fails the whole list.
    for (qsizetype index = 0; index < array.size(); ++index)
        readers.append(nested(QStringLiteral("%1[%2]").arg(key).arg(index), array.at(index)));
    return readers;
}

} // namespace quorvel
