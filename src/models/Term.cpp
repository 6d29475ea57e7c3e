/*
 * Converts a term to and from the key-value map kept in the document store, by way of
 * DocumentWriter and DocumentReader. Both directions spell out the same keys, so a key renamed on
 * one side only no longer survives a round trip.
 */
#include "Term.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"

namespace quorvel {

store::Map Term::encode() const
{
    return DocumentWriter()
        .setIfPresent(QStringLiteral("userId"), userId)
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("startDate"), startDate)
        .set(QStringLiteral("endDate"), endDate)
        .set(QStringLiteral("taskIds"), taskIds)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("updatedAt"), updatedAt)
        .take();
}

Term Term::decode(const store::Map &data, const QString &documentId)
{
    const DocumentReader reader(data, QStringLiteral("Term"));
    Term term;
    // The map written by encode carries no id, so the caller has to pass in the document's own.
    term.id = documentId;
    term.userId = reader.optionalString(QStringLiteral("userId"));
    term.name = reader.string(QStringLiteral("name"));
    term.startDate = reader.date(QStringLiteral("startDate"));
    term.endDate = reader.date(QStringLiteral("endDate"));
    term.taskIds = reader.stringList(QStringLiteral("taskIds"));
    term.createdAt = reader.date(QStringLiteral("createdAt"));
    term.updatedAt = reader.date(QStringLiteral("updatedAt"));
    return term;
}

} // namespace quorvel
