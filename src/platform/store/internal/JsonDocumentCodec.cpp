#include "JsonDocumentCodec.h"

#include "platform/store/StoreError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace quorvel::store {

namespace {

const QString intKey = QStringLiteral("$int");
const QString doubleKey = QStringLiteral("$double");
const QString timestampKey = QStringLiteral("$ts");
const QString mapKey = QStringLiteral("$map");

QJsonValue tagged(const QString &tag, QJsonValue value)
{
    return QJsonObject{{tag, std::move(value)}};
}

QJsonValue doubleToJson(double value)
{
    if (std::isnan(value))
        return tagged(doubleKey, QStringLiteral("NaN"));
    if (std::isinf(value))
        return tagged(doubleKey, value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    return value;
}

} // namespace

QJsonObject JsonDocumentCodec::toJson(const Map &map)
{
    QJsonObject object;
    for (const auto &[key, value] : map)
        object.insert(key, toJson(value));
    return object;
}

QJsonValue JsonDocumentCodec::toJson(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return QJsonValue::Null;
    case Value::Type::Bool:
        return value.toBool();
    case Value::Type::Integer:
        return tagged(intKey, QString::number(value.toInteger()));
    case Value::Type::Double:
        return doubleToJson(value.toDouble());
    case Value::Type::String:
        return value.toString();
    case Value::Type::Timestamp: {
        const Timestamp &time = value.toTimestamp();
        return tagged(timestampKey, QJsonArray{qint64(time.seconds()), time.nanoseconds()});
    }
    case Value::Type::Array: {
        QJsonArray array;
        for (const Value &element : value.toArray())
            array.append(toJson(element));
        return array;
    }
    case Value::Type::Map: {
        const Map &map = value.toMap();
        const bool looksTagged = map.size() == 1 && map.begin()->first.startsWith(QLatin1Char('$'));
        return looksTagged ? tagged(mapKey, toJson(map)) : QJsonValue(toJson(map));
    }
    }
    return QJsonValue::Null;
}

namespace {

std::optional<Value> fromJson(const QJsonValue &json);

std::optional<Map> fromJsonObject(const QJsonObject &object)
{
    Map map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<Value> value = fromJson(it.value());
        if (!value)
            return std::nullopt;
        map.emplace(it.key(), std::move(*value));
    }
    return map;
}

std::optional<Value> fromTagged(const QString &tag, const QJsonValue &content)
{
    if (tag == intKey) {
        bool ok = false;
        const qlonglong integer = content.toString().toLongLong(&ok);
        return ok ? std::optional<Value>(int64_t(integer)) : std::nullopt;
    }
    if (tag == doubleKey) {
        const QString text = content.toString();
        if (text == QLatin1String("NaN"))
            return Value(std::nan(""));
        if (text == QLatin1String("Infinity") || text == QLatin1String("-Infinity"))
            return Value(text.startsWith(QLatin1Char('-')) ? -INFINITY : INFINITY);
        return std::nullopt;
    }
    if (tag == timestampKey) {
        const QJsonArray parts = content.toArray();
        if (parts.size() != 2 || !parts[0].isDouble() || !parts[1].isDouble())
            return std::nullopt;
        return Value(Timestamp(int64_t(parts[0].toInteger()), int32_t(parts[1].toInteger())));
    }
    if (tag == mapKey && content.isObject()) {
        std::optional<Map> map = fromJsonObject(content.toObject());
        return map ? std::optional<Value>(std::move(*map)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> fromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return Value();
    case QJsonValue::Bool:
        return Value(json.toBool());
    case QJsonValue::Double:
        return Value(json.toDouble());
    case QJsonValue::String:
        return Value(json.toString());
    case QJsonValue::Array: {
        Array array;
        for (const QJsonValue &element : json.toArray()) {
            std::optional<Value> value = fromJson(element);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        }
        return Value(std::move(array));
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        if (object.size() == 1 && object.begin().key().startsWith(QLatin1Char('$')))
            return fromTagged(object.begin().key(), object.begin().value());
        std::optional<Map> map = fromJsonObject(object);
        return map ? std::optional<Value>(std::move(*map)) : std::nullopt;
    }
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

} // namespace

QByteArray JsonDocumentCodec::encode(const Map &document)
{
    return QJsonDocument(toJson(document)).toJson(QJsonDocument::Compact);
}

Map JsonDocumentCodec::decode(const QByteArray &json, const DocumentPath &path)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(json);
    std::optional<Map> document = parsed.isObject() ? fromJsonObject(parsed.object()) : std::nullopt;
    if (!document)
        throw StoreError::dataLoss(QStringLiteral("The stored document %1 is damaged").arg(path.toString()));
    return std::move(*document);
}

} // namespace quorvel::store
