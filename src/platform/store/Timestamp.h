#pragma once

#include <QDateTime>

#include <chrono>

#include <compare>
#include <cstdint>

namespace quorvel::store {

// The store's time value: seconds and nanoseconds since 1970 (UTC).
class Timestamp
{
public:
    constexpr Timestamp() = default;
    // `nanoseconds` is normalised into [0, 1e9).
    Timestamp(int64_t seconds, int32_t nanoseconds);

    static Timestamp fromDateTime(const QDateTime &dateTime);
    static Timestamp fromSecondsSince1970(double seconds);
    // Keeps the time point's full precision (nanoseconds on this platform).
    static Timestamp fromTimePoint(std::chrono::system_clock::time_point time);
    // Now on the application's clock: the device's time, as the app writes
    // it itself (not the store's time at commit, see FieldTransform).
    static Timestamp deviceNow();

    int64_t seconds() const { return m_seconds; }
    int32_t nanoseconds() const { return m_nanoseconds; }

    QDateTime toDateTime() const;
    double toSecondsSince1970() const;

    auto operator<=>(const Timestamp &) const = default;
    bool operator==(const Timestamp &) const = default;

private:
    int64_t m_seconds = 0;
    int32_t m_nanoseconds = 0;
};

} // namespace quorvel::store
