/*
 * Builds coroutine delays and time conversions on the two virtuals a concrete clock supplies,
 * now() and createTimer(), so both follow whichever clock is in use.
 */
#include "Clock.h"

#include "ClockTimer.h"

#include <qcorosignal.h>

namespace quorvel {

QCoro::Task<> Clock::sleep(Duration delay)
{
    if (delay <= Duration::zero())
        co_return;
    // Without a parent, the timer belongs to the coroutine frame alone and is deleted when the
    // sleep ends.
    std::unique_ptr<ClockTimer> timer(createTimer(nullptr));
    timer->setSingleShot(true);
    timer->start(delay);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

QDateTime Clock::nowDateTime() const
{
    // Anything finer than a millisecond is cut off here; secondsSince1970() keeps it as a
    // fraction.
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(sinceEpoch.count());
}

double Clock::secondsSince1970() const
{
    return std::chrono::duration<double>(now().time_since_epoch()).count();
}

} // namespace quorvel
