/*
 * Each factory hands its English text to one helper, which builds a new localized AppError on
 * every call. Domain and code are the same for all of them, so only the description tells one
 * failure from another.
 */
#include "ChatServiceError.h"

#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"

namespace quorvel {

namespace {

// The text is read as Latin-1, so keep the literals to plain ASCII: a UTF-8 curly quote would turn
// into several wrong characters.
AppError chatServiceError(const char *english)
{
    return AppError(errorDomain::chatService, -1, localized(QString::fromLatin1(english)));
}

} // namespace

AppError ChatServiceError::noCurrentUser()
{
    return chatServiceError("No current user");
}

AppError ChatServiceError::roomUnavailable()
{
    return chatServiceError("The chat could not be loaded.");
}

AppError ChatServiceError::noChat()
{
    return chatServiceError("This recording has no chat to share yet.");
}

AppError ChatServiceError::notAParticipant()
{
    return chatServiceError("Only participants of this chat can share it.");
}

AppError ChatServiceError::notTheAuthor()
{
    return chatServiceError("Only the author of a message can change or delete it.");
}

AppError ChatServiceError::messageUnavailable()
{
    return chatServiceError("The message could not be found.");
}

AppError ChatServiceError::nothingToUpdate()
{
    return chatServiceError("Nothing to change in the message.");
}

} // namespace quorvel
