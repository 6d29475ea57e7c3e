#pragma once

#include "Clock.h"

#include <QPointer>

#include <vector>

namespace quorvel {

// A clock that only moves when told to. advance() fires every timer that
// falls due on the way, in order of due time, and lets coroutines sleeping on
// this clock resume. Main thread only.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(TimePoint start = defaultStart());
    ~ManualClock() override;

    TimePoint now() const override;
    ClockTimer *createTimer(QObject *parent) override;

    void advance(Duration step);
    void setNow(TimePoint time);

    // Number of timers currently running: lets tests check nothing leaked.
    int activeTimerCount() const;

    static TimePoint defaultStart();

private:
    friend class ManualClockTimer;
    void registerTimer(class ManualClockTimer *timer);
    void unregisterTimer(class ManualClockTimer *timer);
    ManualClockTimer *nextDueTimer(TimePoint limit) const;

    TimePoint m_now;
    std::vector<ManualClockTimer *> m_timers;
};

} // namespace quorvel
