#pragma once

#include "ProviderReplyError.h"

namespace quorvel {

// A provider (or the proxy in front of it) answered with an unsuccessful HTTP
// status. The code is the status, so callers can recognise a refusal such as
// 413. The description is the response body, already cleaned by ProviderText;
// a response without a body is described by its status ("The service
// answered with status 502.").
class HttpStatusError : public ProviderReplyError
{
public:
    HttpStatusError(QString domain, int status, const QString &cleanedBody);

    int status() const noexcept { return code(); }
};

} // namespace quorvel
