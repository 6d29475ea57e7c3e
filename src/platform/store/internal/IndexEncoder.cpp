#include "IndexEncoder.h"

#include "platform/store/FieldPath.h"

#include <cmath>
#include <cstring>

namespace quorvel::store {

namespace {

enum Tag : char {
    EndOfArray = 0x00,
    NullTag = 0x05,
    BoolTag = 0x0A,
    NaNTag = 0x0E,
    NumberTag = 0x0F,
    TimestampTag = 0x14,
    StringTag = 0x19,
    ArrayTag = 0x1E,
    MapTag = 0x23,
};

// Strings end with 0x00 0x01 and escape a 0x00 byte as 0x00 0xFF, so a
// string sorts before any longer string it is a prefix of. A map ends with
// 0x00 0x00, which sorts before any further entry (even one whose key is "").
const char stringEnd[] = {0x00, 0x01};
const char mapEnd[] = {0x00, 0x00};

Tag tagOf(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return NullTag;
    case Value::Type::Bool:
        return BoolTag;
    case Value::Type::Integer:
        return NumberTag;
    case Value::Type::Double:
        return std::isnan(value.toDouble()) ? NaNTag : NumberTag;
    case Value::Type::Timestamp:
        return TimestampTag;
    case Value::Type::String:
        return StringTag;
    case Value::Type::Array:
        return ArrayTag;
    case Value::Type::Map:
        return MapTag;
    }
    return NullTag;
}

void appendBigEndian(QByteArray &out, uint64_t bits, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((bits >> shift) & 0xFF));
}

// The IEEE bits made sortable as unsigned: negative numbers flipped whole,
// positive ones with the sign bit set. -0.0 counts as 0.0.
uint64_t sortableBits(double number)
{
    if (number == 0.0)
        number = 0.0;
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    return (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
}

// A number as the double nearest to it plus the exact remainder (non-zero
// only for integers beyond 2^53, at most 512 in size), so integers and doubles
// interleave exactly as Value::compare orders them.
void appendNumber(QByteArray &out, const Value &value)
{
    const double nearest = value.toDouble();
    int remainder = 0;
    if (value.type() == Value::Type::Integer)
        remainder = int(static_cast<long double>(value.toInteger()) - static_cast<long double>(nearest));
    appendBigEndian(out, sortableBits(nearest), 8);
    appendBigEndian(out, uint64_t(remainder + 0x8000), 2);
}

void appendString(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char byte : utf8) {
        out.append(byte);
        if (byte == 0x00)
            out.append(char(0xFF));
    }
    out.append(stringEnd, sizeof stringEnd);
}

void appendKey(QByteArray &out, const Value &value)
{
    out.append(tagOf(value));
    switch (value.type()) {
    case Value::Type::Null:
        break;
    case Value::Type::Bool:
        out.append(char(value.toBool() ? 1 : 0));
        break;
    case Value::Type::Integer:
    case Value::Type::Double:
        if (tagOf(value) == NumberTag)
            appendNumber(out, value);
        break;
    case Value::Type::Timestamp:
        appendBigEndian(out, uint64_t(value.toTimestamp().seconds()) ^ (uint64_t(1) << 63), 8);
        appendBigEndian(out, uint64_t(value.toTimestamp().nanoseconds()), 4);
        break;
    case Value::Type::String:
        appendString(out, value.toString());
        break;
    case Value::Type::Array:
        for (const Value &element : value.toArray())
            appendKey(out, element);
        out.append(EndOfArray);
        break;
    case Value::Type::Map:
        for (const auto &[name, field] : value.toMap()) {
            appendString(out, name);
            appendKey(out, field);
        }
        out.append(mapEnd, sizeof mapEnd);
        break;
    }
}

void collectEntries(QStringList &segments, const Value &value, std::vector<IndexEncoder::Entry> &out)
{
    const QString field = FieldPath::indexNameOf(segments);
    out.push_back({field, IndexEncoder::EntryKind::FieldValue, IndexEncoder::indexKey(value)});
    if (value.type() == Value::Type::Array) {
        for (const Value &element : value.toArray())
            out.push_back({field, IndexEncoder::EntryKind::ArrayElement, IndexEncoder::indexKey(element)});
    }
    if (value.type() == Value::Type::Map) {
        for (const auto &[name, child] : value.toMap()) {
            segments.append(name);
            collectEntries(segments, child, out);
            segments.removeLast();
        }
    }
}

} // namespace

QByteArray IndexEncoder::key(const Value &value)
{
    QByteArray out;
    appendKey(out, value);
    return out;
}

QByteArray IndexEncoder::indexKey(const Value &value)
{
    return key(value).left(maximumKeySize);
}

std::vector<IndexEncoder::Entry> IndexEncoder::entries(const Map &document)
{
    std::vector<Entry> out;
    QStringList segments;
    for (const auto &[name, value] : document) {
        segments.append(name);
        collectEntries(segments, value, out);
        segments.removeLast();
    }
    return out;
}

QByteArray IndexEncoder::typeLowerBound(const Value &value)
{
    return QByteArray(1, tagOf(value));
}

QByteArray IndexEncoder::typeUpperBound(const Value &value)
{
    return QByteArray(1, char(tagOf(value) + 1));
}

} // namespace quorvel::store
