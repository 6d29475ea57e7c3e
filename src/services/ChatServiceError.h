#pragma once

#include "platform/system/AppError.h"

namespace quorvel {

// The failures the chat-room service reports itself: domain "ChatService",
// code -1, with a localized description.
class ChatServiceError
{
public:
    // "No current user"
    static AppError noCurrentUser();
    // The room could not be read, so its participants are unknown.
    static AppError roomUnavailable();
    // A recording without a chat room has nothing to share yet.
    static AppError noChat();
    // Only a participant may add participants.
    static AppError notAParticipant();
    // Only a message's author may change or delete it in every copy.
    static AppError notTheAuthor();
    // The signed-in user holds no stored copy of the message.
    static AppError messageUnavailable();
    // An edit with neither a text nor a star flag.
    static AppError nothingToUpdate();
};

} // namespace quorvel
