// The meta-object code of OpenedUrls, compiled with the other sources of its
// library rather than in a unit of its own.
#include "OpenedUrls.h"

#include "moc_OpenedUrls.cpp"
