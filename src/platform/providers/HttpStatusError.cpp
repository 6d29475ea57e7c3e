/*
 * Builds the error for an unsuccessful HTTP status, with a fallback sentence so that the
 * description is never empty.
 */
#include "HttpStatusError.h"

namespace quorvel {

HttpStatusError::HttpStatusError(QString domain, int status, const QString &cleanedBody)
    : ProviderReplyError(std::move(domain), status,
                         cleanedBody.isEmpty() ? QStringLiteral("The service answered with status %1.").arg(status)
                                               : cleanedBody)
{
}

} // namespace quorvel
