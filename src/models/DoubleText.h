#pragma once

#include <QString>

namespace quorvel {

// The standard text form of a double in log lines and generated names: the
// shortest decimal that reads back to the same value, always with a fraction
// part ("10.0", "0.1", "1739000000.25"); very large or small values in
// exponent form ("1e+16"); "nan", "inf" and "-inf" as they are.
QString doubleText(double value);

} // namespace quorvel
