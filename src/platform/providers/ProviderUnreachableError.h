#pragma once

#include "platform/system/AppError.h"

namespace quorvel {

// No connection to the service's address could be made: it was refused, the
// host is unknown, the network or a proxy failed before any reply. The
// description names the address's trouble as Qt words it (for the asker's
// screen and log); a place shared with others says only that the service
// could not be reached and where its address is set.
class ProviderUnreachableError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace quorvel
