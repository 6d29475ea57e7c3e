#pragma once

#include "platform/store/Value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// Reads the typed fields of one stored map for a record's decode(). A null
// value counts as absent; a required key that is absent, or any key that
// holds the wrong type, throws an AppError that names the record and the key.
// Errors never quote stored values: documents hold private text. The reader
// refers to `data`, which must outlive it.
class DocumentReader
{
public:
    // `recordName` names the record in errors ("ChatRoom"); `keyPrefix` places
    // a nested map inside its document ("schedule[2].").
    DocumentReader(const store::Map &data, QString recordName, QString keyPrefix = {});

    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    bool boolean(const QString &key) const;
    std::optional<bool> optionalBoolean(const QString &key) const;
    qint64 integer(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    // Integers are accepted where a double is stored.
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    store::Timestamp timestamp(const QString &key) const;
    std::optional<store::Timestamp> optionalTimestamp(const QString &key) const;
    QDateTime date(const QString &key) const;
    QStringList stringList(const QString &key) const;
    std::optional<QStringList> optionalStringList(const QString &key) const;

    // A required array whose every element is a map, each decoded by `decodeEntry`.
    template<typename T>
    QList<T> mapList(const QString &key, T (*decodeEntry)(const DocumentReader &)) const;

    // A stored raw value turned back into its enumeration case; a text that
    // names no case fails like a wrong type.
    template<typename Enum>
    Enum enumeration(const QString &key, std::optional<Enum> (*fromRawValue)(const QString &)) const;
    template<typename Enum>
    std::optional<Enum> optionalEnumeration(const QString &key,
                                            std::optional<Enum> (*fromRawValue)(const QString &)) const;

    [[noreturn]] void fail(const QString &key, const QString &problem) const;

    // The lenient reading of records whose stored fields may be missing or
    // of another type: the text under `key`, else `fallback`. Never throws.
    static QString textOr(const store::Map &data, const QString &key, const QString &fallback);

private:
    template<typename T>
    using Converter = T (DocumentReader::*)(const QString &key, const store::Value &value) const;

    template<typename T>
    std::optional<T> optionalOf(const QString &key, Converter<T> convert) const;
    template<typename T>
    T requiredOf(const QString &key, Converter<T> convert) const;

    // The value under `key`, or nullptr when it is absent or null.
    const store::Value *present(const QString &key) const;
    void expectType(const QString &key, const store::Value &value, store::Value::Type type) const;

    QString asString(const QString &key, const store::Value &value) const;
    bool asBoolean(const QString &key, const store::Value &value) const;
    qint64 asInteger(const QString &key, const store::Value &value) const;
    double asNumber(const QString &key, const store::Value &value) const;
    store::Timestamp asTimestamp(const QString &key, const store::Value &value) const;
    QStringList asStringList(const QString &key, const store::Value &value) const;

    const store::Map &m_data;
    QString m_recordName;
    QString m_keyPrefix;
};

template<typename T>
QList<T> DocumentReader::mapList(const QString &key, T (*decodeEntry)(const DocumentReader &)) const
{
    const store::Value *value = present(key);
    if (!value)
        fail(key, QStringLiteral("is missing"));
    expectType(key, *value, store::Value::Type::Array);
    QList<T> entries;
    const store::Array &array = value->toArray();
    for (size_t index = 0; index < array.size(); ++index) {
        const QString entryKey = QStringLiteral("%1[%2]").arg(key).arg(index);
        expectType(entryKey, array[index], store::Value::Type::Map);
        entries.append(
            decodeEntry(DocumentReader(array[index].toMap(), m_recordName, m_keyPrefix + entryKey + QLatin1Char('.'))));
    }
    return entries;
}

template<typename Enum>
std::optional<Enum> DocumentReader::optionalEnumeration(const QString &key,
                                                        std::optional<Enum> (*fromRawValue)(const QString &)) const
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    const std::optional<Enum> value = fromRawValue(*text);
    if (!value)
        fail(key, QStringLiteral("names no known case"));
    return value;
}

template<typename Enum>
Enum DocumentReader::enumeration(const QString &key, std::optional<Enum> (*fromRawValue)(const QString &)) const
{
    const std::optional<Enum> value = optionalEnumeration(key, fromRawValue);
    if (!value)
        fail(key, QStringLiteral("is missing"));
    return *value;
}

} // namespace quorvel
