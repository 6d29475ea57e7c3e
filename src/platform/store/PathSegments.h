#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::store {

// The rules every store path follows: slash-separated segments, each
// non-empty, without "/", and neither "." nor "..". Documents sit at an even
// number of segments (collection/document/...), collections at an odd one.
class PathSegments
{
public:
    enum class Kind { Collection, Document };

    // The segments of `path`; an AppError (invalid argument) that names the
    // path and the fault when it breaks a rule or has the wrong parity.
    static QStringList split(const QString &path, Kind kind);

    // Checks one segment, e.g. a document id given on its own.
    static void checkSegment(const QString &segment, const QString &path, Kind kind);
};

} // namespace quorvel::store
