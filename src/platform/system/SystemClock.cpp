/*
 * Reads the system's wall clock and hands out timers that wrap a QTimer, passing its timeout on as
 * their own.
 */
#include "SystemClock.h"

#include "ClockTimer.h"

#include <QTimer>

namespace quorvel {

namespace {

class SystemClockTimer final : public ClockTimer
{
public:
    explicit SystemClockTimer(QObject *parent)
        : ClockTimer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }

    void start(std::chrono::milliseconds interval) override
    {
        // The single-shot setting is copied at each start, so a change made while the timer runs
        // counts only from the next start.
        m_timer.setSingleShot(isSingleShot());
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

Clock::TimePoint SystemClock::now() const
{
    return std::chrono::system_clock::now();
}

ClockTimer *SystemClock::createTimer(QObject *parent)
{
    return new SystemClockTimer(parent);
}

} // namespace quorvel
