/*
 * Formats a size by dividing by 1000 until the rounded number fits its unit, then trims the zeros
 * that fixed decimals leave behind.
 */
#include "ByteCountFormat.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace quorvel {

namespace {

struct Unit
{
    const char *name;
    int decimals;
};

constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

double roundedTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

QString formatByteCount(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const QLocale locale;
    if (std::llabs(bytes) < 1000)
        return locale.toString(bytes) + (std::llabs(bytes) == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    double value = double(bytes) / 1000;
    for (const Unit &unit : units) {
        const double shown = roundedTo(value, unit.decimals);
        // Tests the rounded number, not the exact one: 999,960 bytes is 999.96 KB, which rounds to
        // 1000, so the loop moves on and writes "1 MB". The last unit takes whatever is left.
        if (std::abs(shown) < 1000 || &unit == &units[std::size(units) - 1]) {
            QString number = locale.toString(shown, 'f', unit.decimals);
            if (unit.decimals > 0) {
                // "2.0 MB" reads "2 MB"; "1.50 GB" reads "1.5 GB".
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                // The separator goes only once nothing follows it, and it stops the zero trimming
                // above, so "100.0" ends as "100" and not "1".
                if (number.endsWith(locale.decimalPoint()))
                    number.chop(locale.decimalPoint().size());
            }
            return number + QLatin1Char(' ') + QLatin1String(unit.name);
        }
        value /= 1000;
    }
    return {};
}

} // namespace quorvel
