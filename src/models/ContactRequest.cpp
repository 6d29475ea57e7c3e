/*
 * Builds a contact request from a stored document leniently: the sender's id falls back to the
 * document id and the other texts to empty text, so an incomplete request still gives a result.
 */
#include "ContactRequest.h"

#include "DocumentReader.h"

namespace quorvel {

ContactRequest ContactRequest::fromRequestDocument(const store::Map &data, const QString &documentId)
{
    ContactRequest request;
    request.id = documentId;
    request.fromId = DocumentReader::textOr(data, QStringLiteral("fromId"), documentId);
    request.fromEmail = DocumentReader::textOr(data, QStringLiteral("fromEmail"), {});
    request.fromName = DocumentReader::textOr(data, QStringLiteral("fromName"), {});
    request.fromProfileImageUrl = DocumentReader::textOr(data, QStringLiteral("fromProfileImageUrl"), {});
    return request;
}

} // namespace quorvel
