/*
 * Builds the action item domain's error for a missing user, with its code and localized text.
 */
#include "ActionItemError.h"

#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"

namespace quorvel {

AppError ActionItemError::noCurrentUser()
{
    return AppError(errorDomain::actionItem, NoCurrentUser,
                    localized(QStringLiteral("No user is currently signed in")));
}

} // namespace quorvel
