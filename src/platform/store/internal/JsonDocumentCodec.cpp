/*
 * Turns document maps into compact JSON and back, using one-member objects with a "$" key for what
 * plain JSON cannot tell apart. Encoding recurses through the two toJson() overloads. Decoding
 * first gets a parsed object from parsedObject(), which swaps out numbers the parser refuses, and
 * then rebuilds values through fromJson(), fromTagged() and fromJsonObject(). An unreadable value
 * travels up as an empty optional until a map drops that field and records its name, so only a
 * text that does not parse to an object makes decode() throw.
 */
#include "JsonDocumentCodec.h"

#include "platform/store/StoreError.h"
#include "platform/system/ConsoleLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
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
    // JSON has no NaN or infinities, so these go out as tagged text. Finite doubles stay plain
    // numbers, which is why fromJson() reads a plain number as a double.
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
        // The tag keeps 1 apart from 1.0, and the text form keeps every digit: 9007199254740993
        // would lose its last one as a double.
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
        // A one-field map with such a key would be read back as a tag, so {"$int": true} is
        // written as {"$map": {"$int": true}}. Maps of two or more fields need no wrapping,
        // because fromJson() looks for tags in one-member objects only.
        const bool looksTagged = map.size() == 1 && map.begin()->first.startsWith(QLatin1Char('$'));
        return looksTagged ? tagged(mapKey, toJson(map)) : QJsonValue(toJson(map));
    }
    }
    return QJsonValue::Null;
}

namespace {

std::optional<Value> fromJson(const QJsonValue &json, const QString &prefix, QStringList &unreadable);

// A field whose value cannot be read is left out (and named in
// `unreadable`, dotted from the document's top): one value a participant's
// client or an older server let through must not take the rest of a shared
// document with it.
Map fromJsonObject(const QJsonObject &object, const QString &prefix, QStringList &unreadable)
{
    Map map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The prefix grows by one name per map level: under field a it is "a.", so an unreadable b
        // is recorded as "a.b". Field a itself stays, with its other fields.
        std::optional<Value> value = fromJson(it.value(), prefix + it.key() + QLatin1Char('.'), unreadable);
        if (value)
            map.emplace(it.key(), std::move(*value));
        else
            unreadable.append(prefix + it.key());
    }
    return map;
}

std::optional<Value> fromTagged(const QString &tag, const QJsonValue &content, const QString &prefix,
                                QStringList &unreadable)
{
    if (tag == intKey) {
        bool ok = false;
        // Content that is not a string gives an empty text, which fails to convert; so {"$int": 5}
        // is unreadable, as is a number outside the 64-bit range.
        const qlonglong integer = content.toString().toLongLong(&ok);
        return ok ? std::optional<Value>(int64_t(integer)) : std::nullopt;
    }
    if (tag == doubleKey) {
        const QString text = content.toString();
        if (text == QLatin1String("NaN"))
            return Value(std::nan(""));
        if (text == QLatin1String("Infinity") || text == QLatin1String("-Infinity"))
            return Value(text.startsWith(QLatin1Char('-')) ? -INFINITY : INFINITY);
        // Finite numbers are refused under this tag, as doubleToJson() writes them plain.
        return std::nullopt;
    }
    if (tag == timestampKey) {
        const QJsonArray parts = content.toArray();
        // Content that is not an array comes out as an empty one and fails the size test.
        if (parts.size() != 2 || !parts[0].isDouble() || !parts[1].isDouble())
            return std::nullopt;
        return Value(Timestamp(int64_t(parts[0].toInteger()), int32_t(parts[1].toInteger())));
    }
    // The content goes straight to fromJsonObject(), past the tag test in fromJson(), so a wrapped
    // {"$int": true} comes back as an ordinary map. The prefix is passed on unchanged, which keeps
    // "$map" out of recorded names.
    if (tag == mapKey && content.isObject())
        return Value(fromJsonObject(content.toObject(), prefix, unreadable));
    return std::nullopt;
}

// An array with an unreadable element is unreadable as a whole: leaving the
// element out would shift the others' places.
std::optional<Value> fromJson(const QJsonValue &json, const QString &prefix, QStringList &unreadable)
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
            // Elements get the array's own prefix, so recorded names carry no index. A map element
            // that merely loses a field is still readable and does not spoil the array.
            std::optional<Value> value = fromJson(element, prefix, unreadable);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        }
        return Value(std::move(array));
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // A tag fromTagged() does not know makes the value unreadable; it is not taken as a map.
        if (object.size() == 1 && object.begin().key().startsWith(QLatin1Char('$')))
            return fromTagged(object.begin().key(), object.begin().value(), prefix, unreadable);
        return Value(fromJsonObject(object, prefix, unreadable));
    }
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

// Qt's reader refuses a whole text for one number a double cannot hold
// (1e-400, 1e400). Such a number is swapped for a tag no reader knows, so
// that its field alone is left out; a text holding more of them than a
// document sensibly has is taken as damaged.
constexpr int mostUnreadableNumbers = 64;
// It must stay a one-member object whose "$" key fromTagged() does not handle; otherwise the
// swapped number would come back as a value.
const QByteArray unreadableNumber = QByteArrayLiteral("{\"$unreadable\":0}");

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

std::optional<QJsonObject> parsedObject(QByteArray json)
{
    // The parser reports one error at a time, so the text is parsed again after a swap. Up to 64
    // swaps can succeed; a text needing a 65th is given up.
    for (int swapped = 0; swapped <= mostUnreadableNumbers; ++swapped) {
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
        if (error.error == QJsonParseError::NoError)
            return parsed.isObject() ? std::optional(parsed.object()) : std::nullopt;
        if (error.error != QJsonParseError::IllegalNumber)
            return std::nullopt;
        // The reader stops just past the number it refused.
        qsizetype end = std::min<qsizetype>(error.offset, json.size());
        // Steps back over anything that cannot belong to a number, then widens to the whole
        // number: in {"a":1e400} the span becomes 1e400, and the text turns into
        // {"a":{"$unreadable":0}}.
        while (end > 0 && !isNumberCharacter(json[end - 1]))
            --end;
        qsizetype start = end;
        while (start > 0 && isNumberCharacter(json[start - 1]))
            --start;
        // No number was found before the error, so there is nothing to swap and another round
        // would fail alike.
        if (start == end)
            return std::nullopt;
        // The text is a copy owned by this function, so the caller's bytes stay as they were.
        json.replace(start, end - start, unreadableNumber);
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
    const std::optional<QJsonObject> object = parsedObject(json);
    if (!object)
        throw StoreError::dataLoss(QStringLiteral("The stored document %1 is damaged").arg(path.toString()));
    QStringList unreadable;
    // The top level is read without a tag test, matching encode(), which does not wrap it: a
    // document whose only field is "$int" survives the round trip.
    Map document = fromJsonObject(*object, QString(), unreadable);
    // The log gets the path and field names, not the values, and the readable fields are still
    // returned.
    if (!unreadable.isEmpty())
        ConsoleLog::write(QStringLiteral("The stored document %1 has fields that cannot be read, left out: %2")
                              .arg(path.toString(), unreadable.join(QStringLiteral(", "))));
    return document;
}

} // namespace quorvel::store
