#pragma once

#include <QString>

namespace quorvel {

// A path that a user typed or pasted into a field: surrounding blanks and
// quotes left out, a file:// address taken as its path, "~" as the home
// folder, and a relative path taken from `base`. Gives a clean absolute path.
class TypedPath
{
public:
    static QString resolve(QString typed, const QString &base);
};

} // namespace quorvel
