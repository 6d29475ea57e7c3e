/*
 * Wraps a path once PathSegments::split accepts it; the segments themselves are discarded.
 */
#include "CollectionPath.h"

#include "PathSegments.h"

namespace quorvel::store {

CollectionPath CollectionPath::fromString(const QString &path)
{
    PathSegments::split(path, PathSegments::Kind::Collection);
    return CollectionPath(path);
}

} // namespace quorvel::store
