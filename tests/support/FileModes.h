#pragma once

#include <QString>

namespace quorvel::test {

// The permission bits of a file or folder, e.g. 0600; -1 when it is missing.
int modeOf(const QString &path);

// Plants at `link` (its folder made when missing) a symbolic link to a new
// file beside it, holding `bytes`, mode 0644: any file of the user's that
// others may read. The target's path.
QString plantLinkToReadableFile(const QString &link, const QByteArray &bytes);

// What a link planted at a private file's place may lead to that no private
// file may be.
enum class ForeignTarget { nothing, folder, fifo, anotherUsersFile };
inline constexpr ForeignTarget everyForeignTarget[] = {ForeignTarget::nothing, ForeignTarget::folder,
                                                       ForeignTarget::fifo, ForeignTarget::anotherUsersFile};
const char *nameOf(ForeignTarget target);

// Plants at `link` (its folder made when missing) a symbolic link to a new
// `target` beside it; the target's path. Empty when such a target cannot be
// made here (another user's file needs root).
QString plantLinkTo(ForeignTarget target, const QString &link);

} // namespace quorvel::test
