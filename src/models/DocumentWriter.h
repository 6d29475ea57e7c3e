#pragma once

#include "platform/store/Value.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace quorvel {

// Builds the stored map of a record's encode(). Dates become store
// timestamps, lists of text become arrays; an optional without a value leaves
// its key out (it is never written as null).
class DocumentWriter
{
public:
    DocumentWriter &set(const QString &key, store::Value value);
    DocumentWriter &set(const QString &key, const QDateTime &date);
    DocumentWriter &set(const QString &key, const QStringList &list);

    template<typename T>
    DocumentWriter &setIfPresent(const QString &key, const std::optional<T> &value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    store::Map take() { return std::move(m_map); }

private:
    store::Map m_map;
};

} // namespace quorvel
