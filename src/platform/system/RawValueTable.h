#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace quorvel {

// One case of an enumeration stored as text, and its raw value.
template<typename Enum>
struct RawValueEntry
{
    Enum value;
    const char *rawValue;
};

// The cases of an enumeration with their raw values, in declaration order.
// `Entry` has at least `value` and `rawValue` (see RawValueEntry). Raw values
// match exactly: case-sensitive, whole text, no trimming.
template<typename Entry, size_t Count>
class RawValueTable
{
public:
    using Enum = decltype(Entry::value);

    constexpr explicit RawValueTable(const std::array<Entry, Count> &entries)
        : m_entries(entries)
    {
    }

    // nullptr only for a value outside the enumeration.
    const Entry *find(Enum value) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.value == value)
                return &entry;
        }
        return nullptr;
    }

    QString rawValue(Enum value) const
    {
        const Entry *entry = find(value);
        return entry ? QString::fromUtf8(entry->rawValue) : QString();
    }

    std::optional<Enum> fromRawValue(const QString &text) const
    {
        for (const Entry &entry : m_entries) {
            if (text == QString::fromUtf8(entry.rawValue))
                return entry.value;
        }
        return std::nullopt;
    }

    QList<Enum> allCases() const
    {
        QList<Enum> cases;
        for (const Entry &entry : m_entries)
            cases.append(entry.value);
        return cases;
    }

private:
    std::array<Entry, Count> m_entries;
};

} // namespace quorvel
