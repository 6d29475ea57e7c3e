#pragma once

#include "platform/providers/ChatCompletionsService.h"

#include <QString>

namespace quorvel {

struct ChatRoom;

namespace store {
class DocumentStore;
}

// Names a chat room: asks "gpt-6-luna" for a title of two to five words for
// a message text and stores the answer as the room's `chatTitle`.
class TitleGenerationService
{
public:
    static constexpr auto titleModelId = "gpt-6-luna";

    // Uses the OpenAI settings as stored (no localization lookup).
    explicit TitleGenerationService(const ProviderSettings &settings);

    // The instruction sent for `messageText`.
    static QString titlePrompt(const QString &messageText);

    // Asks for the title and sets `chatrooms/<room id>.chatTitle` in `store`
    // to it, trimmed; a store that is gone by the time the answer comes gets
    // nothing. Throws the provider's error unchanged; "TitleGeneration", -1,
    // "Failed to generate title" when the answer has no text or only
    // whitespace (an empty title would leave the chat unnamed for good); the
    // store's error when the room's document cannot be updated. Writes
    // nothing when it throws.
    QCoro::Task<> generateTitle(store::DocumentStore &store, const ChatRoom &chatRoom,
                                const QString &messageText) const;

private:
    ChatCompletionsService m_openAIService;
};

} // namespace quorvel
