/*
 * Builds a document path from a collection path and an id, checking the id on construction.
 */
#include "DocumentPath.h"

#include "PathSegments.h"

namespace quorvel::store {

DocumentPath::DocumentPath(CollectionPath collection, QString documentId)
    : m_collection(std::move(collection))
    , m_documentId(std::move(documentId))
{
    // toString can be used for the error text because both members are already set.
    PathSegments::checkSegment(m_documentId, toString(), PathSegments::Kind::Document);
}

DocumentPath DocumentPath::fromString(const QString &path)
{
    // For "users/u1/contacts/c1" the last slash is at 17, giving the collection
    // "users/u1/contacts" and the id "c1".
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    PathSegments::split(path, PathSegments::Kind::Document);
    return DocumentPath(CollectionPath::fromString(path.left(lastSlash)), path.mid(lastSlash + 1));
}

QString DocumentPath::toString() const
{
    return m_collection.toString() + QLatin1Char('/') + m_documentId;
}

} // namespace quorvel::store
