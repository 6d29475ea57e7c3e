/*
 * Walks stored maps and JSON objects recursively, turning one kind of value into the other. The
 * public overloads take whole maps and the private ones single values; they call each other for
 * nested maps and arrays. The way back is not exact: an integer 5 returns as the double 5.0, and a
 * timestamp returns as a plain number until dateFromJson() reads it.
 */
#include "JsonMapCoding.h"

#include <QJsonArray>

#include <cmath>

namespace quorvel {

namespace {

// Beyond this (about three million years) a number is not taken for a date:
// it would overflow the millisecond count of a QDateTime.
constexpr double largestDateSeconds = 1e14;

std::optional<store::Timestamp> timestampObject(const QJsonObject &object)
{
    const QJsonValue seconds = object.value(QStringLiteral("seconds"));
    const QJsonValue nanoseconds = object.value(QStringLiteral("nanoseconds"));
    // Exactly these two keys are accepted, so a larger object that happens to contain them is not
    // taken for a date.
    if (object.size() != 2 || !seconds.isDouble() || !nanoseconds.isDouble())
        return std::nullopt;
    const double wholeSeconds = seconds.toDouble();
    const double nanos = nanoseconds.toDouble();
    // Fractions and out-of-range parts are refused before the casts below, which could otherwise
    // cut or overflow them. Seconds may be negative, for dates before 1970; nanoseconds must stay
    // from 0 to 999999999.
    if (std::abs(wholeSeconds) > largestDateSeconds || wholeSeconds != std::floor(wholeSeconds) || nanos < 0
        || nanos >= 1e9 || nanos != std::floor(nanos))
        return std::nullopt;
    return store::Timestamp(int64_t(wholeSeconds), int32_t(nanos));
}

} // namespace

QJsonObject JsonMapCoding::toJson(const store::Map &map)
{
    QJsonObject object;
    for (const auto &[key, value] : map)
        object.insert(key, toJson(value));
    return object;
}

QJsonValue JsonMapCoding::toJson(const store::Value &value)
{
    switch (value.type()) {
    case store::Value::Type::Null:
        return QJsonValue(QJsonValue::Null);
    case store::Value::Type::Bool:
        return value.toBool();
    case store::Value::Type::Integer:
        return qint64(value.toInteger());
    case store::Value::Type::Double:
        return value.toDouble();
    case store::Value::Type::String:
        return value.toString();
    case store::Value::Type::Timestamp:
        return secondsSinceReferenceDate(value.toTimestamp());
    case store::Value::Type::Array: {
        QJsonArray array;
        for (const store::Value &element : value.toArray())
            array.append(toJson(element));
        return array;
    }
    case store::Value::Type::Map:
        return toJson(value.toMap());
    }
    // Reached only if the type is none of the enumerators above.
    return QJsonValue(QJsonValue::Null);
}

store::Map JsonMapCoding::fromJson(const QJsonObject &object)
{
    store::Map map;
    for (auto entry = object.begin(); entry != object.end(); ++entry)
        map.emplace(entry.key(), fromJson(entry.value()));
    return map;
}

store::Value JsonMapCoding::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        store::Array array;
        for (const QJsonValue &element : value.toArray())
            array.push_back(fromJson(element));
        return array;
    }
    case QJsonValue::Object:
        return fromJson(value.toObject());
    // Both kinds of missing value become the store's null.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return store::Value();
}

std::optional<store::Timestamp> JsonMapCoding::dateFromJson(const QJsonValue &value)
{
    if (value.isObject())
        return timestampObject(value.toObject());
    // The limit keeps the multiplication below in range: 1e14 seconds are 1e17 milliseconds, which
    // a 64-bit integer holds.
    if (!value.isDouble() || std::abs(value.toDouble()) > largestDateSeconds)
        return std::nullopt;
    // Whole milliseconds, as dates are kept: the double's last bits would
    // otherwise turn .123 s into 122.99999 ms.
    const qint64 milliseconds = std::llround(value.toDouble() * 1000.0) + referenceDateSince1970 * 1000;
    // For example, 0.5 gives 500 + 978307200000 = 978307200500 ms, half a second into 2001 UTC.
    return store::Timestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC));
}

double JsonMapCoding::secondsSinceReferenceDate(const store::Timestamp &timestamp)
{
    // The whole seconds are subtracted as integers first, which leaves the double more precision
    // for the fraction. 978307201 s and 500000000 ns give 1.5.
    return double(timestamp.seconds() - referenceDateSince1970) + double(timestamp.nanoseconds()) / 1e9;
}

} // namespace quorvel
