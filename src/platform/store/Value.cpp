/*
 * Orders, compares, measures and names the store's values. There are two kinds of equality: the
 * ordering treats integer 1 and double 1.0 as equal, while identity also requires the same type
 * and, for doubles other than NaN, the same bits. Both work recursively through arrays and maps.
 * String order follows code points so that it agrees with the bytes the index compares.
 */
#include "Value.h"

#include "platform/system/RawValueTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace quorvel::store {

namespace {

// Rank of a type in the cross-type order; integers and doubles share one.
int typeRank(Value::Type type)
{
    switch (type) {
    case Value::Type::Null:
        return 0;
    case Value::Type::Bool:
        return 1;
    case Value::Type::Integer:
    case Value::Type::Double:
        return 2;
    case Value::Type::Timestamp:
        return 3;
    case Value::Type::String:
        return 4;
    case Value::Type::Array:
        return 5;
    case Value::Type::Map:
        return 6;
    }
    return 7;
}

// Uses only "<", so a NaN would seem equal to every number; compareNumbers() deals with NaN before
// calling this.
template<typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// UTF-16 code units ordered so that the result is Unicode code point order
// (the order of the UTF-8 bytes the index compares): surrogates, which encode
// code points above U+FFFF, sort after U+E000..U+FFFF.
int codePointOrderKey(char16_t unit)
{
    // The two ranges swap places without overlapping: surrogates move to 0xF800..0xFFFF, and
    // 0xE000..0xFFFF moves to 0xD800..0xF7FF. U+FFFF thus becomes 0xF7FF, below the first
    // surrogate at 0xF800.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit + 0x2000;
    if (unit >= 0xE000)
        return unit - 0x800;
    return unit;
}

int compareStrings(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return threeWay(codePointOrderKey(x), codePointOrderKey(y));
    }
    // When one string begins with the other, the shorter comes first: "ab" before "abc".
    return threeWay(a.size(), b.size());
}

bool identicalDoubles(double a, double b)
{
    // Comparing bits keeps 0.0 and -0.0 apart, which == would not; NaNs count as identical
    // whatever their bits.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Numbers compare exactly: a long double holds every int64 and every double
// without rounding, so 2^63 - 1 stays below the double 2^63.
static_assert(LDBL_MANT_DIG >= 64, "exact number comparison needs a 64-bit long double mantissa");
long double exactNumber(const Value &value)
{
    return value.type() == Value::Type::Integer ? static_cast<long double>(value.toInteger())
                                                : static_cast<long double>(value.toDouble());
}

int compareNumbers(const Value &a, const Value &b)
{
    if (a.type() == Value::Type::Integer && b.type() == Value::Type::Integer)
        return threeWay(a.toInteger(), b.toInteger());
    const bool nanA = a.type() == Value::Type::Double && std::isnan(a.toDouble());
    const bool nanB = b.type() == Value::Type::Double && std::isnan(b.toDouble());
    // NaN equals itself and sorts below every other number, so the order stays total: NaN against
    // integer 5 gives -1.
    if (nanA || nanB)
        return nanA ? (nanB ? 0 : -1) : 1;
    return threeWay(exactNumber(a), exactNumber(b));
}

} // namespace

double Value::toDouble() const
{
    // Integers beyond 2^53 may be rounded here, which is why the number comparison reads them
    // through toInteger(). A value that is neither integer nor double makes std::get throw.
    if (type() == Type::Integer)
        return double(std::get<int64_t>(m_data));
    return std::get<double>(m_data);
}

int Value::compare(const Value &a, const Value &b)
{
    const int rankA = typeRank(a.type());
    const int rankB = typeRank(b.type());
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    switch (a.type()) {
    case Type::Null:
        return 0;
    case Type::Bool:
        return threeWay(a.toBool(), b.toBool());
    case Type::Integer:
    case Type::Double:
        return compareNumbers(a, b);
    case Type::Timestamp:
        return threeWay(a.toTimestamp(), b.toTimestamp());
    case Type::String:
        return compareStrings(a.toString(), b.toString());
    case Type::Array: {
        const Array &x = a.toArray();
        const Array &y = b.toArray();
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            // The first differing element decides; otherwise the shorter array comes first, so [1,
            // 2] sorts before [1, 2, 0].
            if (const int c = compare(x[i], y[i]))
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    case Type::Map: {
        const Map &x = a.toMap();
        const Map &y = b.toMap();
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            // Entries are compared pairwise in the maps' own order, key before value. {a: 1, b: 9}
            // sorts before {a: 2} because the first entry already differs; size counts only when
            // all the paired entries are equal.
            if (const int c = compareStrings(i->first, j->first))
                return c;
            if (const int c = compare(i->second, j->second))
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    }
    return 0;
}

bool Value::identical(const Value &a, const Value &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::Double:
        return identicalDoubles(a.toDouble(), b.toDouble());
    case Type::Array:
        // Elements are tested with identical(), not compare(), so [1] and [1.0] differ. Given both
        // end iterators, std::equal also returns false for different lengths.
        return std::equal(a.toArray().begin(), a.toArray().end(), b.toArray().begin(), b.toArray().end(),
                          [](const Value &x, const Value &y) { return identical(x, y); });
    case Type::Map:
        return identical(a.toMap(), b.toMap());
    default:
        // For the remaining types an equal order is identity, as the type check above has ruled
        // out an integer meeting a double.
        return compare(a, b) == 0;
    }
}

bool Value::identical(const Map &a, const Map &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto &x, const auto &y) { return x.first == y.first && identical(x.second, y.second); });
}

int64_t Value::storedSize(const Value &value)
{
    switch (value.type()) {
    case Type::Null:
    case Type::Bool:
        return 1;
    case Type::Integer:
    case Type::Double:
    case Type::Timestamp:
        return 8;
    case Type::String:
        // Counts UTF-8 bytes, not QString's UTF-16 units, plus one: "é" is 2 + 1 = 3.
        return value.toString().toUtf8().size() + 1;
    case Type::Array: {
        // An array adds nothing for itself, so an empty one has size 0.
        int64_t size = 0;
        for (const Value &element : value.toArray())
            size += storedSize(element);
        return size;
    }
    case Type::Map:
        return storedSize(value.toMap());
    }
    return 0;
}

int64_t Value::storedSize(const Map &map)
{
    int64_t size = 0;
    // Each key is counted like a string: {"ab": 5} comes to 2 + 1 + 8 = 11.
    for (const auto &[key, value] : map)
        size += key.toUtf8().size() + 1 + storedSize(value);
    return size;
}

QString Value::typeName(Type type)
{
    // A new type needs an entry here with the array size raised to match, as well as its own case
    // in typeRank(), compare() and storedSize().
    static constexpr RawValueTable names(std::array<RawValueEntry<Type>, 8>{{
        {Type::Null, "null"},
        {Type::Bool, "bool"},
        {Type::Integer, "integer"},
        {Type::Double, "double"},
        {Type::String, "string"},
        {Type::Timestamp, "timestamp"},
        {Type::Array, "array"},
        {Type::Map, "map"},
    }});
    return names.rawValue(type);
}

} // namespace quorvel::store
