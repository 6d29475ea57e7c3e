#include "Value.h"

#include <cmath>

namespace quorvel::store {

namespace {

// Rank of a type in the cross-type order; integers and doubles share one.
int typeRank(Value::Type type)
{
    switch (type) {
    case Value::Type::Null: return 0;
    case Value::Type::Bool: return 1;
    case Value::Type::Integer:
    case Value::Type::Double: return 2;
    case Value::Type::Timestamp: return 3;
    case Value::Type::String: return 4;
    case Value::Type::Array: return 5;
    case Value::Type::Map: return 6;
    }
    return 7;
}

template<typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Value &a, const Value &b)
{
    if (a.type() == Value::Type::Integer && b.type() == Value::Type::Integer)
        return threeWay(a.toInteger(), b.toInteger());
    const double x = a.toDouble();
    const double y = b.toDouble();
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    if (x != y)
        return x < y ? -1 : 1;
    // Equal as doubles; an integer beyond 2^53 may still differ from the double.
    if (a.type() == Value::Type::Integer && b.type() == Value::Type::Double && std::abs(y) < 9.2e18)
        return threeWay(a.toInteger(), int64_t(y));
    if (a.type() == Value::Type::Double && b.type() == Value::Type::Integer && std::abs(x) < 9.2e18)
        return threeWay(int64_t(x), b.toInteger());
    return 0;
}

} // namespace

double Value::toDouble() const
{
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
    case Type::Null: return 0;
    case Type::Bool: return threeWay(a.toBool(), b.toBool());
    case Type::Integer:
    case Type::Double: return compareNumbers(a, b);
    case Type::Timestamp: return threeWay(a.toTimestamp(), b.toTimestamp());
    case Type::String: return threeWay(a.toString(), b.toString());
    case Type::Array: {
        const Array &x = a.toArray();
        const Array &y = b.toArray();
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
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
            if (const int c = threeWay(i->first, j->first))
                return c;
            if (const int c = compare(i->second, j->second))
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    }
    return 0;
}

QString Value::typeName(Type type)
{
    switch (type) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return QStringLiteral("bool");
    case Type::Integer: return QStringLiteral("integer");
    case Type::Double: return QStringLiteral("double");
    case Type::String: return QStringLiteral("string");
    case Type::Timestamp: return QStringLiteral("timestamp");
    case Type::Array: return QStringLiteral("array");
    case Type::Map: return QStringLiteral("map");
    }
    return QStringLiteral("unknown");
}

} // namespace quorvel::store
