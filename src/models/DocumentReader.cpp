/*
 * Turns the loosely typed values of a stored map into typed fields, or throws. A public accessor
 * hands its key and a matching converter to requiredOf or optionalOf; the value is looked up
 * through present(), and the converter checks its type before unpacking it. An absent or null
 * value becomes no value in the optional accessors and an error in the required ones, while a
 * wrong type throws in both. textOr stands apart: it needs no reader and falls back instead of
 * throwing.
 */
#include "DocumentReader.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

namespace quorvel {

DocumentReader::DocumentReader(const store::Map &data, QString recordName, QString keyPrefix)
    : m_data(data)
    , m_recordName(std::move(recordName))
    , m_keyPrefix(std::move(keyPrefix))
{
}

void DocumentReader::fail(const QString &key, const QString &problem) const
{
    // With record "ChatRoom", prefix "schedule[2]." and key "day", a missing value reads:
    // ChatRoom: key "schedule[2].day" is missing. Passing all four texts in one arg() call keeps a
    // "%1" inside a key from being replaced in turn.
    throw AppError(errorDomain::documentDecoding, -1,
                   QStringLiteral("%1: key \"%2%3\" %4").arg(m_recordName, m_keyPrefix, key, problem));
}

const store::Value *DocumentReader::present(const QString &key) const
{
    const auto found = m_data.find(key);
    if (found == m_data.end() || found->second.isNull())
        return nullptr;
    // Points into m_data, so it holds only while that map lives and keeps this entry.
    return &found->second;
}

void DocumentReader::expectType(const QString &key, const store::Value &value, store::Value::Type type) const
{
    if (value.type() != type)
        fail(key,
             QStringLiteral("has type %1, expected %2")
                 .arg(store::Value::typeName(value.type()), store::Value::typeName(type)));
}

// Can stay out of the header because the accessors in this source are its only users. T is deduced
// from the converter's return type.
template<typename T>
std::optional<T> DocumentReader::optionalOf(const QString &key, Converter<T> convert) const
{
    const store::Value *value = present(key);
    if (!value)
        return std::nullopt;
    return (this->*convert)(key, *value);
}

template<typename T>
T DocumentReader::requiredOf(const QString &key, Converter<T> convert) const
{
    std::optional<T> value = optionalOf(key, convert);
    if (!value)
        fail(key, QStringLiteral("is missing"));
    // fail() never returns, so the optional holds a value here.
    return std::move(*value);
}

QString DocumentReader::asString(const QString &key, const store::Value &value) const
{
    expectType(key, value, store::Value::Type::String);
    return value.toString();
}

bool DocumentReader::asBoolean(const QString &key, const store::Value &value) const
{
    expectType(key, value, store::Value::Type::Bool);
    return value.toBool();
}

qint64 DocumentReader::asInteger(const QString &key, const store::Value &value) const
{
    expectType(key, value, store::Value::Type::Integer);
    return value.toInteger();
}

double DocumentReader::asNumber(const QString &key, const store::Value &value) const
{
    // Integers pass isNumber() and are read as doubles. For anything else expectType is called
    // only to raise the error, which names Double as the expected type.
    if (!value.isNumber())
        expectType(key, value, store::Value::Type::Double);
    return value.toDouble();
}

store::Timestamp DocumentReader::asTimestamp(const QString &key, const store::Value &value) const
{
    expectType(key, value, store::Value::Type::Timestamp);
    return value.toTimestamp();
}

QStringList DocumentReader::asStringList(const QString &key, const store::Value &value) const
{
    expectType(key, value, store::Value::Type::Array);
    QStringList list;
    const store::Array &array = value.toArray();
    // Elements skip present(), so a null element is a wrong type here, not an absent one. The
    // index goes into the key, so a bad second element of "tags" is reported as "tags[1]".
    for (size_t index = 0; index < array.size(); ++index)
        list.append(asString(QStringLiteral("%1[%2]").arg(key).arg(index), array[index]));
    return list;
}

QString DocumentReader::textOr(const store::Map &data, const QString &key, const QString &fallback)
{
    // Stored empty text is returned as it is; only an absent key or a value of another type, null
    // included, gives the fallback.
    const auto found = data.find(key);
    return found != data.end() && found->second.type() == store::Value::Type::String ? found->second.toString()
                                                                                     : fallback;
}

QString DocumentReader::string(const QString &key) const
{
    return requiredOf(key, &DocumentReader::asString);
}

std::optional<QString> DocumentReader::optionalString(const QString &key) const
{
    return optionalOf(key, &DocumentReader::asString);
}

bool DocumentReader::boolean(const QString &key) const
{
    return requiredOf(key, &DocumentReader::asBoolean);
}

std::optional<bool> DocumentReader::optionalBoolean(const QString &key) const
{
    return optionalOf(key, &DocumentReader::asBoolean);
}

qint64 DocumentReader::integer(const QString &key) const
{
    return requiredOf(key, &DocumentReader::asInteger);
}

std::optional<qint64> DocumentReader::optionalInteger(const QString &key) const
{
    return optionalOf(key, &DocumentReader::asInteger);
}

double DocumentReader::number(const QString &key) const
{
    return requiredOf(key, &DocumentReader::asNumber);
}

std::optional<double> DocumentReader::optionalNumber(const QString &key) const
{
    return optionalOf(key, &DocumentReader::asNumber);
}

store::Timestamp DocumentReader::timestamp(const QString &key) const
{
    return requiredOf(key, &DocumentReader::asTimestamp);
}

std::optional<store::Timestamp> DocumentReader::optionalTimestamp(const QString &key) const
{
    return optionalOf(key, &DocumentReader::asTimestamp);
}

QDateTime DocumentReader::date(const QString &key) const
{
    return timestamp(key).toDateTime();
}

QStringList DocumentReader::stringList(const QString &key) const
{
    return requiredOf(key, &DocumentReader::asStringList);
}

std::optional<QStringList> DocumentReader::optionalStringList(const QString &key) const
{
    return optionalOf(key, &DocumentReader::asStringList);
}

} // namespace quorvel
