#include "DurationFormat.h"

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// Whole seconds towards zero. Values from 2^63 on do not fit; they are held
// at the largest count rather than overflowing.
qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    constexpr double firstTooLarge = 9223372036854775808.0; // 2^63
    if (seconds >= firstTooLarge)
        return std::numeric_limits<qint64>::max();
    return qint64(seconds);
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatDuration(double seconds)
{
    const qint64 total = wholeSeconds(seconds);
    const qint64 minutes = (total % 3600) / 60;
    const qint64 rest = total % 60;
    if (total < 3600)
        return QStringLiteral("%1:%2").arg(minutes).arg(twoDigits(rest));
    return QStringLiteral("%1:%2:%3").arg(total / 3600).arg(twoDigits(minutes), twoDigits(rest));
}

} // namespace quorvel
