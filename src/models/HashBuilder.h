#pragma once

#include "platform/store/Timestamp.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Combines the hashes of a record's fields in field order, so that records
// equal field by field hash alike. An optional feeds whether it holds a value
// before the value, so that none and a present default hash apart.
class HashBuilder
{
public:
    explicit HashBuilder(size_t seed)
        : m_hash(seed)
    {
    }

    template<typename T>
    HashBuilder &add(const T &value)
    {
        using ::qHash; // Qt's overloads for built-in types, beside those found by ADL
        mix(qHash(value, size_t(0)));
        return *this;
    }

    template<typename T>
    HashBuilder &add(const std::optional<T> &value)
    {
        mix(value.has_value() ? 1 : 0);
        if (value)
            add(*value);
        return *this;
    }

    HashBuilder &add(const store::Timestamp &timestamp)
    {
        return add(qint64(timestamp.seconds())).add(qint64(timestamp.nanoseconds()));
    }

    size_t result() const { return m_hash; }

private:
    void mix(size_t hash) { m_hash ^= hash + 0x9e3779b97f4a7c15ULL + (m_hash << 6) + (m_hash >> 2); }

    size_t m_hash;
};

} // namespace quorvel
