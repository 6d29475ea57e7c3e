#pragma once

#include <QDateTime>
#include <QObject>

#include <qcorotask.h>

#include <chrono>
#include <memory>

namespace quorvel {

class ClockTimer;

// The source of time for every delay, timer and debounce in the application.
// The real clock uses the system time and QTimer; tests use ManualClock and
// advance it explicitly, so a 30 s timer is tested without waiting.
class Clock
{
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    // A stopped timer owned by `parent`; start it with ClockTimer::start.
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    // Resumes after `delay` of this clock's time. Completes at once for a
    // delay of zero or less.
    QCoro::Task<> sleep(Duration delay);

    QDateTime nowDateTime() const;
    double secondsSince1970() const;
};

} // namespace quorvel
