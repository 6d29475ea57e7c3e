#include "UploadRetry.h"

#include "platform/system/AppError.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

bool isPassingStatus(int status)
{
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

// The provider clients' own words for a request that timed out or a
// connection that failed (ReplyReader): code -1, the service's name first.
bool isConnectionTrouble(const AppError &failure)
{
    static const QRegularExpression trouble(
        QStringLiteral("^(The connection to .+ failed: |.+ did not finish within .+; the request was stopped\\.$"
                       "|.+ sent nothing for .+; the request was stopped\\.$|The reply of .+ ended before it was "
                       "complete\\.$)"));
    return failure.code() == -1 && trouble.match(failure.description()).hasMatch();
}

} // namespace

bool UploadRetry::mayChangeOnRetry(const AppError &failure)
{
    return isPassingStatus(failure.code()) || isConnectionTrouble(failure);
}

std::optional<Clock::Duration> UploadRetry::delayBefore(int retry, const AppError &failure)
{
    if (retry < 0 || retry >= int(delays.size()) || !mayChangeOnRetry(failure))
        return std::nullopt;
    return delays[size_t(retry)];
}

} // namespace quorvel
