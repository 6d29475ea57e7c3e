#include "FailureReport.h"

#include "platform/providers/HttpStatusError.h"
#include "platform/providers/ProviderUnreachableError.h"
#include "platform/system/ErrorDomains.h"

namespace quorvel {

namespace {

bool isServiceFailure(const AppError &error)
{
    return dynamic_cast<const ProviderReplyError *>(&error) != nullptr;
}

// The catalogue's refusal names only the model, which the error reply names
// anyway; a service that is not set up is named with the place in the
// settings where it is set up, never with a key, a file or an address. Both
// tell every reader of the chat why no answer came and what to do.
bool isSharedReason(const AppError &error)
{
    return error.domain() == errorDomain::modelPreferenceManager || error.domain() == errorDomain::providerSettings;
}

} // namespace

QString FailureReport::chatText(const AppError &error)
{
    if (isServiceFailure(error))
        return QString::fromLatin1(serviceFailureText);
    if (dynamic_cast<const ProviderUnreachableError *>(&error))
        return QString::fromLatin1(unreachableText);
    return isSharedReason(error) ? error.description() : QString::fromLatin1(localFailureText);
}

QString FailureReport::screenText(const AppError &error)
{
    return isServiceFailure(error) ? QString::fromLatin1(serviceFailureText) : error.description();
}

QString FailureReport::logText(const AppError &error)
{
    if (const auto *status = dynamic_cast<const HttpStatusError *>(&error))
        return QStringLiteral("%1 answered with status %2.").arg(status->domain()).arg(status->status());
    if (isServiceFailure(error))
        return QStringLiteral("%1 reported an error in its reply.").arg(error.domain());
    return error.description();
}

QString FailureReport::printed(const AppError &error)
{
    if (isServiceFailure(error))
        return logText(error);
    return QStringLiteral("%1 (code %2): %3").arg(error.domain()).arg(error.code()).arg(error.description());
}

} // namespace quorvel
