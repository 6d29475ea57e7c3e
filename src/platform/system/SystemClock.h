#pragma once

#include "Clock.h"

namespace quorvel {

// Wall-clock time and QTimer-backed timers.
class SystemClock final : public Clock
{
public:
    TimePoint now() const override;
    ClockTimer *createTimer(QObject *parent) override;
};

} // namespace quorvel
