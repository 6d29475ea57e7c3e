#pragma once

#include "platform/store/Value.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace quorvel {

// Turns the stored maps of records into JSON objects and back, so that a
// record has one coding (encode() and decode() with DocumentReader) whether
// it goes to the document store or into JSON text. Dates take the JSON form
// of the platform's date coding: a number of seconds relative to
// 2001-01-01 00:00:00 UTC.
class JsonMapCoding
{
public:
    // Seconds from 1970-01-01 to 2001-01-01 (UTC).
    static constexpr qint64 referenceDateSince1970 = 978'307'200;

    // Timestamps become numbers of seconds since the reference date; integers
    // and doubles become JSON numbers.
    static QJsonObject toJson(const store::Map &map);
    // JSON numbers become doubles (a record that wants a date where a number
    // stands converts it with dateFromJson).
    static store::Map fromJson(const QJsonObject &object);

    // A date written as a number of seconds since the reference date, or as
    // the store's timestamp object {"seconds", "nanoseconds"}; none for any
    // other value, and for a number too large to be a date.
    static std::optional<store::Timestamp> dateFromJson(const QJsonValue &value);
    static double secondsSinceReferenceDate(const store::Timestamp &timestamp);

private:
    static QJsonValue toJson(const store::Value &value);
    static store::Value fromJson(const QJsonValue &value);
};

} // namespace quorvel
