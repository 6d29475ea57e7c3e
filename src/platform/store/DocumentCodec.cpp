/*
 * Converts documents to CBOR bytes and back. In each direction a map function and a value function
 * call each other, so nesting is followed to its full depth. Decoding accepts only the forms it
 * has a case for and reports anything else as data loss, instead of returning part of a document.
 */
#include "DocumentCodec.h"

#include "StoreError.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace quorvel::store {

namespace {

// These numbers are part of the stored format: with a different tag or key, timestamps already
// stored would be rejected as damaged.
constexpr auto extendedTimeTag = QCborTag(1001);
constexpr int secondsKey = 1;
constexpr int nanosecondsKey = -9;

QCborValue toCbor(const Value &value);

QCborMap toCborMap(const Map &map)
{
    QCborMap result;
    for (const auto &[key, field] : map)
        result.insert(key, toCbor(field));
    return result;
}

QCborValue toCbor(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null: return QCborValue(nullptr);
    case Value::Type::Bool: return QCborValue(value.toBool());
    case Value::Type::Integer: return QCborValue(qint64(value.toInteger()));
    // Stays a CBOR double even when the number is whole, so 2.0 comes back as a Double and not as
    // an Integer.
    case Value::Type::Double: return QCborValue(value.toDouble());
    case Value::Type::String: return QCborValue(value.toString());
    // 5 seconds and 7 nanoseconds become tag 1001 around the map {1: 5, -9: 7}. The tag is what
    // tells a timestamp from an ordinary map.
    case Value::Type::Timestamp: {
        QCborMap time;
        time.insert(secondsKey, qint64(value.toTimestamp().seconds()));
        time.insert(nanosecondsKey, qint64(value.toTimestamp().nanoseconds()));
        return QCborValue(extendedTimeTag, time);
    }
    case Value::Type::Array: {
        QCborArray array;
        for (const Value &element : value.toArray())
            array.append(toCbor(element));
        return array;
    }
    case Value::Type::Map: return toCborMap(value.toMap());
    }
    // Reached only by a type without a case above. The result is CBOR's undefined value, which
    // fromCbor refuses.
    return {};
}

// Being noreturn, it may end a branch of fromCbor that has no value to return.
[[noreturn]] void damaged()
{
    throw StoreError::dataLoss(QStringLiteral("A stored document is damaged and cannot be read."));
}

Value fromCbor(const QCborValue &cbor);

Map fromCborMap(const QCborMap &cbor)
{
    Map result;
    for (auto it = cbor.constBegin(); it != cbor.constEnd(); ++it) {
        // Field names are strings; CBOR itself would allow other kinds of key.
        if (!it.key().isString())
            damaged();
        result.emplace(it.key().toString(), fromCbor(it.value()));
    }
    return result;
}

Timestamp timestampFrom(const QCborValue &tagged)
{
    // toMap gives an empty map for anything that is not a map, and a missing key reads as
    // undefined, so the single test below catches every wrong shape.
    const QCborMap time = tagged.toMap();
    const QCborValue seconds = time.value(secondsKey);
    const QCborValue nanoseconds = time.value(nanosecondsKey);
    if (!tagged.isMap() || !seconds.isInteger() || !nanoseconds.isInteger())
        damaged();
    return Timestamp(seconds.toInteger(), int32_t(nanoseconds.toInteger()));
}

Value fromCbor(const QCborValue &cbor)
{
    switch (cbor.type()) {
    case QCborValue::Null: return Value();
    case QCborValue::False: return Value(false);
    case QCborValue::True: return Value(true);
    case QCborValue::Integer: return Value(int64_t(cbor.toInteger()));
    case QCborValue::Double: return Value(cbor.toDouble());
    case QCborValue::String: return Value(cbor.toString());
    case QCborValue::Array: {
        Array array;
        for (const QCborValue &element : cbor.toArray())
            array.push_back(fromCbor(element));
        return array;
    }
    case QCborValue::Map: return fromCborMap(cbor.toMap());
    case QCborValue::Tag:
        if (cbor.tag() == extendedTimeTag)
            return timestampFrom(cbor.taggedValue());
        damaged();
    // Byte strings, for example, end here, as toCbor has no case that writes them.
    default: damaged();
    }
}

} // namespace

QByteArray DocumentCodec::encode(const Map &document)
{
    // An empty document is still written as an empty map, so zero bytes do not decode to one but
    // count as damaged.
    return QCborValue(toCborMap(document)).toCbor();
}

Map DocumentCodec::decode(const QByteArray &bytes)
{
    QCborParserError error;
    const QCborValue cbor = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !cbor.isMap())
        damaged();
    return fromCborMap(cbor.toMap());
}

} // namespace quorvel::store
