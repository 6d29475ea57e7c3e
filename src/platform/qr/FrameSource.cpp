// The meta-object code of FrameSource, compiled with the other sources of its
// library rather than in a unit of its own.
#include "FrameSource.h"

#include "moc_FrameSource.cpp"
