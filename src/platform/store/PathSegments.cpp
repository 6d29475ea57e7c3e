/*
 * Splits a store path at its slashes and checks each segment before counting them, so a path with
 * both kinds of fault is reported for its segment. Every failure goes through one helper that
 * throws, so a normal return means the path kept all the rules.
 */
#include "PathSegments.h"

#include "StoreError.h"

namespace quorvel::store {

namespace {

QString kindName(PathSegments::Kind kind)
{
    return kind == PathSegments::Kind::Document ? QStringLiteral("document") : QStringLiteral("collection");
}

[[noreturn]] void reject(const QString &path, PathSegments::Kind kind, const QString &fault)
{
    throw StoreError::invalidArgument(QStringLiteral("Invalid %1 path \"%2\": %3.").arg(kindName(kind), path, fault));
}

} // namespace

QStringList PathSegments::split(const QString &path, Kind kind)
{
    if (path.isEmpty())
        reject(path, kind, QStringLiteral("the path is empty"));
    // QString::split keeps empty parts, so "/a", "a/" and "a//b" each yield an empty segment for
    // the check to reject.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments)
        checkSegment(segment, path, kind);
    // "rooms/r1/notes" has 3 segments, which passes as a collection and fails as a document.
    const bool even = segments.size() % 2 == 0;
    if (kind == Kind::Document && !even)
        reject(path, kind, QStringLiteral("a document path needs an even number of segments"));
    if (kind == Kind::Collection && even)
        reject(path, kind, QStringLiteral("a collection path needs an odd number of segments"));
    return segments;
}

void PathSegments::checkSegment(const QString &segment, const QString &path, Kind kind)
{
    if (segment.isEmpty())
        reject(path, kind, QStringLiteral("a segment is empty"));
    // Segments from split() hold no slash; this is for an id given on its own.
    if (segment.contains(QLatin1Char('/')))
        reject(path, kind, QStringLiteral("a segment contains \"/\""));
    if (segment == QLatin1String(".") || segment == QLatin1String(".."))
        reject(path, kind, QStringLiteral("a segment is \".\" or \"..\""));
}

} // namespace quorvel::store
