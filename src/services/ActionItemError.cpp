#include "ActionItemError.h"

#include "platform/system/Localization.h"

namespace quorvel {

AppError ActionItemError::noCurrentUser()
{
    return AppError(QString::fromLatin1(domain), NoCurrentUser, localized(QStringLiteral("No user is currently signed in")));
}

} // namespace quorvel
