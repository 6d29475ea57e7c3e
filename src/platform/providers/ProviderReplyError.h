#pragma once

#include "platform/system/AppError.h"

namespace quorvel {

// The service (or a proxy in front of it) answered with a failure of its own:
// an unsuccessful status or an error in its reply. The description is the
// service's own text as ProviderText cleaned it (no key, one short line), so
// callers that show, log or store failures can tell it from the application's
// own texts and keep it out of places it does not belong.
class ProviderReplyError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace quorvel
