/*
 * Simulates time for tests: timers register with the clock, and advance() moves the time from one
 * due timer to the next, firing each. Timeouts run inside advance(), on the main thread.
 */
#include "ManualClock.h"

#include "ClockTimer.h"
#include "MainThread.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorvel {

// Holds a due time instead of a system timer; the clock decides when to call fire(). Clock and
// timer may be destroyed in either order, but start() needs a living clock.
class ManualClockTimer final : public ClockTimer
{
public:
    ManualClockTimer(ManualClock *clock, QObject *parent)
        : ClockTimer(parent)
        , m_clock(clock)
    {
        m_clock->registerTimer(this);
    }
    ~ManualClockTimer() override
    {
        if (m_clock)
            m_clock->unregisterTimer(this);
    }

    void start(std::chrono::milliseconds interval) override
    {
        m_interval = std::max(interval, std::chrono::milliseconds(0));
        m_due = m_clock->now() + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    Clock::TimePoint due() const { return m_due; }

    void fire()
    {
        // The state is updated before the signal, so a slot can stop, restart or delete the timer.
        // A repeating timer moves at least 1 ms ahead, or an interval of zero would keep advance()
        // looping forever.
        if (isSingleShot())
            m_active = false;
        else
            m_due += std::max(m_interval, std::chrono::milliseconds(1));
        emit timeout();
    }

    void detach() { m_clock = nullptr; }

private:
    ManualClock *m_clock;
    std::chrono::milliseconds m_interval{0};
    Clock::TimePoint m_due;
    bool m_active = false;
};

ManualClock::ManualClock(TimePoint start)
    : m_now(start)
{
}

ManualClock::~ManualClock()
{
    // Timers belong to their creators and may outlive the clock; detached, they no longer
    // unregister from it.
    for (auto *timer : m_timers)
        timer->detach();
}

Clock::TimePoint ManualClock::defaultStart()
{
    // 2026-01-05 09:00:00 UTC, a Monday: a fixed, readable start for tests.
    return TimePoint(std::chrono::seconds(1767603600));
}

Clock::TimePoint ManualClock::now() const
{
    return m_now;
}

ClockTimer *ManualClock::createTimer(QObject *parent)
{
    return new ManualClockTimer(this, parent);
}

// With a repeating 10 ms timer, advancing 25 ms fires at 10 and 20, then leaves the clock at 25
// and the timer due at 30.
void ManualClock::advance(Duration step)
{
    assertMainThread();
    const TimePoint target = m_now + step;
    // The search starts afresh each round because a timeout may start, stop, create or delete
    // timers.
    while (ManualClockTimer *timer = nextDueTimer(target)) {
        // After setNow() has jumped past a due time, the overdue timer fires without turning the
        // clock back.
        m_now = std::max(m_now, timer->due());
        timer->fire();
        // Let coroutines resumed by the timeout run before the next timer.
        QCoreApplication::sendPostedEvents();
    }
    m_now = target;
    QCoreApplication::sendPostedEvents();
}

void ManualClock::setNow(TimePoint time)
{
    assertMainThread();
    m_now = time;
}

int ManualClock::activeTimerCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](auto *t) { return t->isActive(); }));
}

void ManualClock::registerTimer(ManualClockTimer *timer)
{
    assertMainThread();
    m_timers.push_back(timer);
}

void ManualClock::unregisterTimer(ManualClockTimer *timer)
{
    assertMainThread();
    std::erase(m_timers, timer);
}

ManualClockTimer *ManualClock::nextDueTimer(TimePoint limit) const
{
    ManualClockTimer *next = nullptr;
    for (auto *timer : m_timers) {
        // The strict comparison lets the timer registered first win when due times are equal.
        if (timer->isActive() && timer->due() <= limit && (!next || timer->due() < next->due()))
            next = timer;
    }
    return next;
}

} // namespace quorvel
