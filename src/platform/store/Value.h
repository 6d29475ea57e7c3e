#pragma once

#include "Timestamp.h"

#include <QString>

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace quorvel::store {

class Value;
using Array = std::vector<Value>;
using Map = std::map<QString, Value>;

// A typed document value: null, bool, integer, double, string, timestamp,
// array or map. Documents are Maps of field name to Value.
//
// Values compare in the store's order: null < bool < number < timestamp <
// string < array < map; integers and doubles compare as numbers, NaN before
// every other number; strings compare by Unicode code point (the order of
// their UTF-8 bytes), maps key by key in that order.
class Value
{
public:
    enum class Type { Null, Bool, Integer, Double, String, Timestamp, Array, Map };

    Value() = default; // null
    Value(std::nullptr_t) { }
    Value(bool value)
        : m_data(value)
    {
    }
    Value(int value)
        : m_data(int64_t(value))
    {
    }
    Value(int64_t value)
        : m_data(value)
    {
    }
    Value(long long value)
        : m_data(int64_t(value))
    {
    }
    Value(double value)
        : m_data(value)
    {
    }
    Value(const char *value)
        : m_data(QString::fromUtf8(value))
    {
    }
    Value(QString value)
        : m_data(std::move(value))
    {
    }
    Value(Timestamp value)
        : m_data(value)
    {
    }
    Value(Array value)
        : m_data(std::move(value))
    {
    }
    Value(Map value)
        : m_data(std::move(value))
    {
    }

    Type type() const { return Type(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Double; }

    // Typed access; calling one for another type is a programming error
    // (std::bad_variant_access). Decoders check type() first.
    bool toBool() const { return std::get<bool>(m_data); }
    int64_t toInteger() const { return std::get<int64_t>(m_data); }
    double toDouble() const; // integers and doubles
    const QString &toString() const { return std::get<QString>(m_data); }
    const Timestamp &toTimestamp() const { return std::get<Timestamp>(m_data); }
    const Array &toArray() const { return std::get<Array>(m_data); }
    const Map &toMap() const { return std::get<Map>(m_data); }
    Array &toArray() { return std::get<Array>(m_data); }
    Map &toMap() { return std::get<Map>(m_data); }

    // Total order across types as described above.
    static int compare(const Value &a, const Value &b);
    // Equality in that order: 1 == 1.0; NaN equals NaN.
    friend bool operator==(const Value &a, const Value &b) { return compare(a, b) == 0; }
    friend bool operator<(const Value &a, const Value &b) { return compare(a, b) < 0; }

    // Exact sameness: same type and content, so 1 and 1.0 differ and a NaN
    // matches only a NaN. Tells a real change of a stored document from an
    // equal-looking one.
    static bool identical(const Value &a, const Value &b);
    static bool identical(const Map &a, const Map &b);

    static QString typeName(Type type);

    // What a document holds, in bytes, counted alike by every backend (the
    // server's quorvel.stored_size): a text its UTF-8 bytes and one, a null
    // or a bool one, any other scalar eight, an array its elements, a map
    // its keys (as texts) and values. A document holds at most
    // mostDocumentBytes, as hosted stores allow: one shared document of
    // megabytes would freeze every app that shows it.
    static constexpr int64_t mostDocumentBytes = 1 << 20;
    static int64_t storedSize(const Value &value);
    static int64_t storedSize(const Map &map);

private:
    std::variant<std::monostate, bool, int64_t, double, QString, Timestamp, Array, Map> m_data;
};

} // namespace quorvel::store
