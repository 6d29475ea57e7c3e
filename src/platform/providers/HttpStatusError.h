#pragma once

#include "platform/system/AppError.h"

namespace quorvel {

// A provider (or the proxy in front of it) answered with an unsuccessful
// HTTP status. The code is the status and the description the response body,
// so callers can recognise a refusal such as 413 and show what the provider
// said.
class HttpStatusError : public AppError
{
public:
    HttpStatusError(QString domain, int status, QString body);

    int status() const noexcept { return code(); }
    const QString &body() const noexcept { return description(); }
};

} // namespace quorvel
