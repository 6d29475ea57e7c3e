// The meta-object code of ClockTimer, compiled with the other sources of its
// library rather than in a unit of its own.
#include "ClockTimer.h"

#include "moc_ClockTimer.cpp"
