/*
 * Recognises a size refusal by status code first, then by the wording, so one reported under
 * another status still counts.
 */
#include "RequestTooLarge.h"

#include "platform/system/AppError.h"

namespace quorvel {

bool isRequestTooLarge(int code, const QString &description)
{
    if (code == 413)
        return true;
    const QString lowered = description.toLower();
    return lowered.contains(QLatin1String("request_too_large"))
        || lowered.contains(QLatin1String("request entity too large"));
}

bool isRequestTooLarge(const AppError &error)
{
    return isRequestTooLarge(error.code(), error.description());
}

} // namespace quorvel
