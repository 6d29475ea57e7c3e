#pragma once

#include <QString>

namespace quorvel {

// "m:ss" under one hour, else "h:mm:ss" with as many hour digits as needed.
// The fraction is cut off; negative, NaN and infinite input count as 0.
QString formatDuration(double seconds);

} // namespace quorvel
