#pragma once

#include "platform/system/AppError.h"

namespace quorvel {

// The failures of the action-item service, as AppErrors of the domain
// "ActionItemError" whose description is the case's user-facing text.
class ActionItemError
{
public:
    enum Code { NoCurrentUser = 1 };

    // "No user is currently signed in"
    static AppError noCurrentUser();
};

} // namespace quorvel
