#pragma once

#include "CollectionPath.h"

#include <QString>

namespace quorvel::store {

// The validated path of a document: an even number of segments
// ("chatrooms/<id>", "messages/<uid>/<chatId>/<messageId>"), split into its
// collection and its document id.
class DocumentPath
{
public:
    DocumentPath() = default;
    // Throws an AppError (invalid argument) for an id that is not one valid segment.
    DocumentPath(CollectionPath collection, QString documentId);

    // Throws an AppError (invalid argument) for a path that breaks the rules
    // of PathSegments.
    static DocumentPath fromString(const QString &path);

    const CollectionPath &collection() const { return m_collection; }
    const QString &documentId() const { return m_documentId; }
    QString toString() const;

    bool operator==(const DocumentPath &) const = default;
    bool operator<(const DocumentPath &other) const
    {
        return m_collection == other.m_collection ? m_documentId < other.m_documentId
                                                  : m_collection < other.m_collection;
    }

private:
    CollectionPath m_collection;
    QString m_documentId;
};

} // namespace quorvel::store
