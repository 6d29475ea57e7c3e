/*
 * Converts between the store's time value and Qt, floating-point and chrono times. Conversions
 * into a Timestamp end in the normalising constructor, so nanoseconds stay non-negative even
 * before 1970 and comparing seconds first gives the order in time.
 */
#include "Timestamp.h"

#include "platform/system/Environment.h"

#include <cmath>

namespace quorvel::store {

namespace {
constexpr int64_t nanosPerSecond = 1'000'000'000;
}

Timestamp::Timestamp(int64_t seconds, int32_t nanoseconds)
{
    // Rounds down, not towards zero: -1 ns carries -1 second and leaves 999,999,999 ns. Widening
    // before the negation keeps the smallest int32 from overflowing.
    const int64_t carry = nanoseconds >= 0 ? nanoseconds / nanosPerSecond
                                           : -((-int64_t(nanoseconds) + nanosPerSecond - 1) / nanosPerSecond);
    m_seconds = seconds + carry;
    m_nanoseconds = int32_t(int64_t(nanoseconds) - carry * nanosPerSecond);
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    const qint64 ms = dateTime.toMSecsSinceEpoch();
    // Also rounds down: -1500 ms gives -2 seconds and 500 ms.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return Timestamp(seconds, int32_t((ms - seconds * 1000) * 1'000'000));
}

Timestamp Timestamp::fromSecondsSince1970(double seconds)
{
    const double whole = std::floor(seconds);
    // The fraction may round up to a full 1e9, which the constructor carries into the seconds.
    return Timestamp(int64_t(whole), int32_t(std::llround((seconds - whole) * 1e9)));
}

Timestamp Timestamp::deviceNow()
{
    return fromTimePoint(Environment::current().clock().now());
}

Timestamp Timestamp::fromTimePoint(std::chrono::system_clock::time_point time)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const int64_t seconds = sinceEpoch / nanosPerSecond;
    return Timestamp(seconds, int32_t(sinceEpoch - seconds * nanosPerSecond));
}

QDateTime Timestamp::toDateTime() const
{
    // Anything finer than a millisecond is dropped.
    return QDateTime::fromMSecsSinceEpoch(m_seconds * 1000 + m_nanoseconds / 1'000'000, Qt::UTC);
}

double Timestamp::toSecondsSince1970() const
{
    return double(m_seconds) + double(m_nanoseconds) / 1e9;
}

} // namespace quorvel::store
