/*
 * Writes a double as text, choosing between plain and exponent notation by its size.
 */
#include "DoubleText.h"

#include <QLocale>

#include <cmath>

namespace quorvel {

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    constexpr double exactIntegers = 9007199254740992.0; // 2^53
    const double magnitude = std::abs(value);
    // Zero is named separately because it fails the 1e-4 test. 10 prints as "10" and gains ".0"
    // below; 1e16 takes the exponent form.
    const bool plain = value == 0 || (magnitude >= 1e-4 && magnitude < exactIntegers);
    QString text = QString::number(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
    if (plain && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace quorvel
