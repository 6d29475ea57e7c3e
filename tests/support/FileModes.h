#pragma once

#include <QString>

namespace quorvel::test {

// The permission bits of a file or folder, e.g. 0600; -1 when it is missing.
int modeOf(const QString &path);

// Plants at `link` (its folder made when missing) a symbolic link to a new
// file beside it, holding `bytes`, mode 0644: any file of the user's that
// others may read. The target's path.
QString plantLinkToReadableFile(const QString &link, const QByteArray &bytes);

} // namespace quorvel::test
