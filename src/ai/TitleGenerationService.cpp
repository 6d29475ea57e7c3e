/*
 * Asks a chat model to name a chat room and writes the trimmed answer into the room's document.
 * generateTitle builds the request and hands it to a free coroutine that takes its arguments by
 * value, so the running work needs neither the service object nor the caller's references. The
 * coroutine checks the id, asks, checks the answer and only then writes, so a failure in an
 * earlier step leaves the document as it was.
 */
#include "TitleGenerationService.h"

#include "ProviderRequests.h"

#include "models/ChatRoom.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"

#include <QPointer>

namespace quorvel {

namespace {

QCoro::Task<> askAndStoreTitle(QPointer<store::DocumentStore> store, ChatCompletionsService service,
                               ChatCompletionRequest request, QString chatId)
{
    // An id that is no valid room id fails here, before the model is asked.
    const QString roomPath = StorePaths::chatRoom(chatId);
    auto asking = service.chat(request, ProviderRequests::standardTimeouts);
    const std::optional<QString> answer = co_await std::move(asking);
    const QString title = answer ? answer->trimmed() : QString();
    // A missing answer was turned into an empty string above, so one test covers it and an answer
    // of only whitespace.
    if (title.isEmpty())
        throw AppError(errorDomain::titleGeneration, -1, localized(QStringLiteral("Failed to generate title")));
    // The QPointer becomes null when the store is destroyed, which can happen during the await, so
    // the test has to come after it.
    if (!store)
        co_return;
    store::Map fields{{QStringLiteral("chatTitle"), title}};
    auto updating = store->updateDocument(roomPath, std::move(fields));
    co_await std::move(updating);
}

} // namespace

TitleGenerationService::TitleGenerationService(const ProviderSettings &settings)
    : m_openAIService(ChatCompletionsService::openAI(settings))
{
}

QString TitleGenerationService::titlePrompt(const QString &messageText)
{
    return QStringLiteral("Based on this initial message in a chat, generate a very brief (2-5 words) title that "
                          "captures the main topic:\nMessage: ")
        + messageText + QStringLiteral("\nFormat: Return only the title, nothing else.");
}

QCoro::Task<> TitleGenerationService::generateTitle(store::DocumentStore &store, const ChatRoom &chatRoom,
                                                    const QString &messageText) const
{
    ChatCompletionRequest request{QString::fromLatin1(titleModelId),
                                  {ChatMessage{QStringLiteral("user"), titlePrompt(messageText)}}};
    return askAndStoreTitle(&store, m_openAIService, std::move(request), chatRoom.id);
}

} // namespace quorvel
