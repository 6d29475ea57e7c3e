/*
 * Fills the map behind a record's encode(); the date and list overloads convert their argument and
 * end in the store::Value one.
 */
#include "DocumentWriter.h"

namespace quorvel {

DocumentWriter &DocumentWriter::set(const QString &key, store::Value value)
{
    // Setting a key twice keeps the later value.
    m_map.insert_or_assign(key, std::move(value));
    return *this;
}

DocumentWriter &DocumentWriter::set(const QString &key, const QDateTime &date)
{
    return set(key, store::Timestamp::fromDateTime(date));
}

DocumentWriter &DocumentWriter::set(const QString &key, const QStringList &list)
{
    store::Array array;
    array.reserve(size_t(list.size()));
    for (const QString &text : list)
        array.emplace_back(text);
    return set(key, store::Value(std::move(array)));
}

} // namespace quorvel
