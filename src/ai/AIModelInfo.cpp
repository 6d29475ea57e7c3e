// The meta-object code of AIModelInfo, compiled with the other sources of its
// library rather than in a unit of its own.
#include "AIModelInfo.h"

#include "moc_AIModelInfo.cpp"
