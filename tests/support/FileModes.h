#pragma once

#include <QString>

namespace quorvel::test {

// The permission bits of a file or folder, e.g. 0600; -1 when it is missing.
int modeOf(const QString &path);

} // namespace quorvel::test
