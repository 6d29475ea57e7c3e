/*
 * Runs a question to a language model from prompt to stored message. sendMessage registers the
 * request in m_pendingReplies under a fresh reply id, picks the provider from the model's route
 * and awaits one of four senders, which feed text into that entry through appendStreamedText. A
 * request ends when takeReply removes its entry: makeAIMessage then publishes and stores the
 * reply, while failReply records the failure for the caller and leaves an error card. Storing runs
 * detached from sendMessage, in free coroutines that hold copies and weak pointers, since the
 * service can be destroyed while a request is suspended.
 */
#include "AIMessageService.h"

#include "ChatRoute.h"
#include "FailureReport.h"
#include "ImageUpload.h"
#include "MessageFanOut.h"
#include "ModelPreferenceManager.h"
#include "ModelProvider.h"
#include "ProviderRequests.h"
#include "ReplyOutbox.h"
#include "TitleGenerationService.h"

#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"

#include <QPointer>
#include <QUuid>

namespace quorvel {

namespace {

QString newMessageId()
{
    // Gives 36 characters, 32 hex digits and four hyphens, in upper case; toString alone would
    // give lower case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// An AI message with the fields every kind of reply shares.
Message assistantMessage(const QString &chatId, const QString &text, AnalysisType analysisType)
{
    Message message;
    // persistAIMessage overwrites this id in the copy it stores, so the entry in `messages` and
    // the stored message have different ids. An error reply is stored under the id made here.
    message.id = newMessageId();
    message.chatId = chatId;
    message.isAI = true;
    message.fromId = *User::aiAssistant().uid;
    message.messageText = text;
    message.timestamp = store::Timestamp::deviceNow();
    message.isImage = false;
    message.isVideo = false;
    message.isAudio = false;
    message.isRead = false;
    message.analysisType = analysisType;
    return message;
}

// The room replies go to, read from the store. None when the room has no
// document (yet).
QCoro::Task<std::optional<ChatRoom>> readChatRoom(store::DocumentStore &store, QString chatId)
{
    auto reading = store.getDocument(StorePaths::chatRoom(chatId));
    // A failed read throws through to the caller, so an empty result means just one thing: the
    // store answered and the room has no document.
    const store::DocumentSnapshot snapshot = co_await std::move(reading);
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return ChatRoom::decode(snapshot.data());
}

// Groq's chunks without content count as empty pieces.
ChatCompletionsService::DeltaHandler everyChunkAsPiece(OpenAIAPI::TextHandler onPiece)
{
    // An empty piece still counts as a piece: appendStreamedText turns the reply's text from none
    // into an empty string. A Groq reply whose chunks all lack content therefore ends as an empty
    // message, where a reply without any chunk ends as none.
    return
        [onPiece = std::move(onPiece)](const std::optional<QString> &content) { onPiece(content.value_or(QString())); };
}

bool hasNoTitle(const ChatRoom &chatRoom)
{
    // An absent title and an empty one both count as untitled.
    return !chatRoom.chatTitle || chatRoom.chatTitle->isEmpty();
}

// An error reply in the chat for a failed request or a reply that could not
// be stored. It never triggers a title: an error text is no name for a chat.
// Nothing is stored once the store is gone. The card carries the time of the
// failure, not of its storing: a slow read of the room must not place it
// after an answer the user asked for since.
QCoro::Task<> storeErrorReply(QPointer<store::DocumentStore> store, QString chatId, QString modelId,
                              AnalysisType analysisType, QString description)
{
    if (!store)
        co_return;
    Message errorReply = assistantMessage(chatId, Message::failedReplyText(modelId, description), analysisType);
    // The model fields are set to empty strings, not left absent; the model id has gone into the
    // failure text instead.
    errorReply.modelId = QString();
    errorReply.modelName = QString();
    errorReply.modelProvider = QString();
    try {
        auto reading = readChatRoom(*store, chatId);
        const std::optional<ChatRoom> chatRoom = co_await std::move(reading);
        if (!chatRoom)
            co_return;
        auto committing = MessageFanOut::commit(*store, std::move(errorReply), *chatRoom);
        co_await std::move(committing);
    } catch (const AppError &error) {
        // The chain of failures stops here: an error card that cannot be stored is logged and
        // produces no further card, and the caller goes on as if it had been stored.
        ConsoleLog::write(QStringLiteral("Error sending error message: ") + FailureReport::printed(error));
    }
}

QCoro::Task<> nameChat(store::DocumentStore &store, TitleGenerationService titles, ChatRoom chatRoom, QString replyText)
{
    try {
        auto naming = titles.generateTitle(store, chatRoom, replyText);
        co_await std::move(naming);
    } catch (const AppError &error) {
        // The reply is stored; a missing title is no failure of the reply.
        ConsoleLog::write(QStringLiteral("Error generating title: ") + FailureReport::printed(error));
    }
}

// Hands a reply the store could not take, for want of reaching it, to the
// outbox; false when there is none or it could not keep it.
bool keepForLater(ReplyOutbox *outbox, const QString &chatId, const Message &storedReply, const AppError &error)
{
    // Other store errors would come back on each new attempt, so they are left to the caller,
    // which turns them into an error card.
    if (!outbox || !store::StoreError::isPassing(error))
        return false;
    try {
        outbox->keep(chatId, storedReply);
        ConsoleLog::write(QStringLiteral("Reply kept to be saved when the store can be reached again"));
        return true;
    } catch (const AppError &fileError) {
        // An outbox that cannot keep the reply must not hide the loss: false sends storeReply on
        // to the error card.
        ConsoleLog::write(QStringLiteral("Error keeping the unsaved reply: ") + fileError.description());
        return false;
    }
}

// Stores a finished reply for every participant and names an untitled chat
// after its first "Quick Summary". Works on copies only, so it runs to its
// end even when the service that made the reply is gone; the store it was
// given is asked whether it is still there before each step. A reply the
// store could not be reached for waits in the outbox instead of failing.
QCoro::Task<> storeReply(QPointer<store::DocumentStore> store, QString chatId, Message storedReply,
                         TitleGenerationService titles, QPointer<ReplyOutbox> outbox)
{
    std::optional<ChatRoom> chatRoom;
    // Carries the failure out of the catch block below, because C++ allows no co_await inside a
    // handler and storing the error card needs one.
    std::optional<QString> failure;
    try {
        auto reading = readChatRoom(*store, chatId);
        chatRoom = co_await std::move(reading);
        if (!chatRoom) {
            ConsoleLog::write(QStringLiteral("Reply dropped: chat room ") + chatId
                              + QStringLiteral(" no longer exists"));
            co_return;
        }
        // storedReply is passed without a move: the handler below may still hand it to the outbox,
        // and the title step reads its text.
        auto committing = MessageFanOut::commit(*store, storedReply, *chatRoom);
        co_await std::move(committing);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error sending final message: ") + FailureReport::printed(error));
        if (keepForLater(outbox, chatId, storedReply, error))
            co_return;
        // Describes the store's failure, not the model's: the answer arrived but could not be
        // saved, and the chat gets a card in its place.
        failure = FailureReport::chatText(error);
    }
    if (failure) {
        auto storingError = storeErrorReply(store, chatId, storedReply.modelId.value_or(QString()),
                                            *storedReply.analysisType, *failure);
        co_await std::move(storingError);
        co_return;
    }
    // chatRoom holds a value here, as a missing room and each kind of failure have returned above.
    // The title checked is the one read before the commit.
    if (storedReply.analysisType == AnalysisType::summary && hasNoTitle(*chatRoom)) {
        auto naming = nameChat(*store, std::move(titles), *chatRoom, storedReply.messageText);
        co_await std::move(naming);
    }
}

} // namespace

// The same settings build the four provider clients and the title service. setProviderSettings
// replaces these same five members, so a client added here has to be added there too.
AIMessageService::AIMessageService(ModelPreferenceManager &modelPreferences, store::DocumentStore &store,
                                   std::optional<QString> chatId, const ProviderSettings &settings, QObject *parent)
    : QObject(parent)
    , m_modelPreferences(modelPreferences)
    , m_store(store)
    , m_openAIAPI(settings)
    , m_anthropicAPI(settings)
    , m_geminiAPI(settings)
    , m_groqAPI(settings)
    , m_titles(settings)
    , m_chatId(std::move(chatId))
{
}

void AIMessageService::setProviderSettings(const ProviderSettings &settings)
{
    // Assigning over the clients leaves running Anthropic, Gemini and Groq requests alone, because
    // each sender copies its service into its own frame before it first suspends.
    m_openAIAPI = OpenAIAPI(settings);
    m_anthropicAPI = AnthropicAPI(settings);
    m_geminiAPI = GeminiAPI(settings);
    m_groqAPI = GroqAPI(settings);
    m_titles = TitleGenerationService(settings);
}

void AIMessageService::setReplyOutbox(ReplyOutbox *outbox)
{
    // Held as a QPointer, which becomes null when the outbox is destroyed; keepForLater treats
    // that like no outbox. The value is read when a reply is about to be stored, so a change also
    // reaches requests already streaming.
    m_outbox = outbox;
}

ReplyOutbox *AIMessageService::replyOutbox() const
{
    return m_outbox;
}

QString AIMessageService::prompt(const QString &context, const QString &conversation, const QString &question)
{
    // All three blocks are written even when a part is empty: an empty conversation leaves one
    // blank line between its opening and closing tags.
    return QStringLiteral("<Context>\n") + context + QStringLiteral("\n</Context>\n\n<Conversation>\n") + conversation
        + QStringLiteral("\n</Conversation>\n\n<User question>\n") + question + QStringLiteral("\n</User question>");
}

QString AIMessageService::resolvedModelId(const std::optional<QString> &modelId) const
{
    // Only an absent id falls through to the user's choice; an id that is present but empty is
    // used as it stands.
    if (modelId)
        return *modelId;
    if (const std::optional<AIModelInfo> selected = m_modelPreferences.selectedModelInfo())
        return selected->id;
    return QString::fromLatin1(fallbackModelId);
}

QCoro::Task<std::optional<QString>> AIMessageService::sendMessage(QString question, QString context,
                                                                  QString conversation, std::optional<QString> modelId,
                                                                  QList<QImage> images, AnalysisType analysisType)
{
    m_analysisType = analysisType;
    const QString model = resolvedModelId(modelId);
    const QString text = prompt(context, conversation, question);
    // The entry must exist before routing: routeOf reads the model id from it, and a refusal ends
    // the request by taking it out again.
    const ReplyId replyId = beginReply(model, analysisType);
    const std::optional<ProviderId> route = routeOf(replyId);
    if (!route) {
        // routeOf has already ended the request through failReply, so its text for the asker is
        // waiting in m_failures.
        std::optional<QString> refusal = takeFailure(replyId);
        co_return refusal;
    }
    // After a co_await the members may be gone with the service, while the parameters, taken by
    // value, live on in the coroutine's frame. Whatever touches the service after that goes
    // through self.
    QPointer<AIMessageService> self(this);
    switch (*route) {
    case ProviderId::Anthropic: {
        auto sending = sendToAnthropic(replyId, text, images);
        co_await std::move(sending);
        break;
    }
    case ProviderId::Gemini: {
        auto sending = sendToGemini(replyId, text, images);
        const bool answered = co_await std::move(sending);
        // True also covers a service that went away during the call. Both cases leave the switch
        // and report no failure.
        if (answered || !self)
            break;
        // One re-send through Groq; the fallback model's route is Groq, so this never repeats.
        auto resending = self->sendMessage(question, context, conversation, QString::fromLatin1(geminiFallbackModelId),
                                           images, analysisType);
        std::optional<QString> fallbackFailure = co_await std::move(resending);
        // The second attempt ran under its own reply id and has already taken its own failure. The
        // Gemini attempt left none in m_failures, so this result is the whole outcome.
        co_return fallbackFailure;
    }
    case ProviderId::Groq: {
        auto sending = sendToGroq(replyId, text);
        co_await std::move(sending);
        break;
    }
    case ProviderId::OpenAI:
    case ProviderId::DeepSeek: {
        auto sending = sendToOpenAIClient(replyId, text, images);
        co_await std::move(sending);
        break;
    }
    }
    // Stays empty when the model answered, and also when the service is gone and nobody is left to
    // ask for the text.
    std::optional<QString> failure;
    if (self)
        failure = self->takeFailure(replyId);
    co_return failure;
}

std::optional<QString> AIMessageService::takeFailure(ReplyId replyId)
{
    // Extracting hands the text over once and removes the entry, so m_failures does not grow with
    // each failed request.
    auto node = m_failures.extract(replyId);
    if (node.empty())
        return std::nullopt;
    return std::move(node.mapped());
}

std::optional<ProviderId> AIMessageService::routeOf(ReplyId replyId)
{
    try {
        // Needs a reply id that is still pending, since at() throws for an unknown one.
        return chatRouteForModelId(m_pendingReplies.at(replyId).modelId);
    } catch (const AppError &refusal) {
        // A model the catalogue cannot route is refused with its reason, never sent elsewhere.
        ConsoleLog::write(refusal.description());
        // Besides ending the request, this leaves the text that sendMessage returns to its caller.
        failReply(replyId, refusal);
        return std::nullopt;
    }
}

QCoro::Task<> AIMessageService::sendToAnthropic(ReplyId replyId, QString prompt, QList<QImage> images)
{
    QPointer<AIMessageService> self(this);
    // The call works on its own copy of the service, so it may outlive this object.
    const AnthropicService service = m_anthropicAPI.anthropicService();
    // The model id and the piece handler are fetched before the first co_await, while `this` is
    // certain to exist; compressing the images may already outlast it.
    const QString modelId = m_pendingReplies.at(replyId).modelId;
    OpenAIAPI::TextHandler onPiece = pieceHandler(replyId);
    auto encoding = compressImagesForUpload(std::move(images), uploadImageByteLimit);
    const QList<QByteArray> jpegs = co_await std::move(encoding);
    const AnthropicRequest request = ProviderRequests::anthropicChat(modelId, prompt, jpegs);
    try {
        auto streaming = service.streamMessages(request, ProviderRequests::standardTimeouts, std::move(onPiece));
        co_await std::move(streaming);
    } catch (const AppError &error) {
        ConsoleLog::write(FailureReport::logText(error));
        if (self)
            self->failReply(replyId, error);
        // Falling through would call makeAIMessage for a reply already taken, which would emit
        // replyEnded a second time.
        co_return;
    }
    if (self)
        self->makeAIMessage(replyId);
}

QCoro::Task<bool> AIMessageService::sendToGemini(ReplyId replyId, QString prompt, QList<QImage> images)
{
    QPointer<AIMessageService> self(this);
    const GeminiService service = m_geminiAPI.geminiService();
    const QString modelId = m_pendingReplies.at(replyId).modelId;
    auto encoding = compressImagesForUpload(std::move(images), uploadImageByteLimit);
    const QList<QByteArray> jpegs = co_await std::move(encoding);
    const GeminiRequest request = ProviderRequests::gemini(modelId, prompt, jpegs);
    GeminiReply reply;
    try {
        auto generating = service.generateContent(request, ProviderRequests::standardTimeouts);
        reply = co_await std::move(generating);
    } catch (const AppError &error) {
        ConsoleLog::write(FailureReport::logText(error));
        // No error reply: the request goes again through Groq.
        if (self) {
            // Taking the entry drops this attempt without a record in m_failures, and the empty id
            // tells listeners that it made no message. The re-send then starts with an entry of
            // its own.
            self->takeReply(replyId);
            emit self->replyEnded(replyId, QString());
        }
        co_return false;
    }
    if (!self)
        co_return true;
    // Gemini's reply arrives whole, so its parts are replayed as if streamed: listeners get
    // replyStreamed for each, and makeAIMessage finds the text gathered. With no parts the request
    // ends without a message, yet counts as answered and is not sent again.
    for (const QString &piece : reply.textParts)
        self->appendStreamedText(replyId, piece);
    self->makeAIMessage(replyId);
    if (reply.usage) {
        ConsoleLog::write(QStringLiteral("Used:\n %1 prompt tokens\n %2 cached tokens\n %3 candidate tokens\n "
                                         "%4 total tokens")
                              .arg(reply.usage->promptTokenCount)
                              .arg(reply.usage->cachedContentTokenCount)
                              .arg(reply.usage->candidatesTokenCount)
                              .arg(reply.usage->totalTokenCount));
    }
    co_return true;
}

QCoro::Task<> AIMessageService::sendToGroq(ReplyId replyId, QString prompt)
{
    QPointer<AIMessageService> self(this);
    const ChatCompletionsService service = m_groqAPI.groqService();
    // The prompt is the whole request; sendMessage passes no images on this route, which includes
    // a Gemini request sent again.
    const ChatCompletionRequest request = ProviderRequests::groqChat(m_pendingReplies.at(replyId).modelId, prompt);
    try {
        auto streaming =
            service.streamChat(request, ProviderRequests::standardTimeouts, everyChunkAsPiece(pieceHandler(replyId)));
        co_await std::move(streaming);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Groq chat error: ") + FailureReport::logText(error));
        if (self)
            self->failReply(replyId, error);
        co_return;
    }
    if (self)
        self->makeAIMessage(replyId);
}

QCoro::Task<> AIMessageService::sendToOpenAIClient(ReplyId replyId, const QString &prompt, const QList<QImage> &images)
{
    // Unlike the other senders this is no coroutine and does not end the reply itself. It returns
    // the client's task, and the end or the failure comes back through the handlers.
    return m_openAIAPI.streamChat(m_pendingReplies.at(replyId).modelId, prompt, images, pieceHandler(replyId),
                                  endHandler(replyId), failureHandler(replyId));
}

// The handlers are made outside the coroutines: they hold the service weakly,
// and a request that outlives it hands nothing over.
OpenAIAPI::TextHandler AIMessageService::pieceHandler(ReplyId replyId)
{
    return [self = QPointer<AIMessageService>(this), replyId](const QString &piece) {
        if (self)
            self->appendStreamedText(replyId, piece);
    };
}

OpenAIAPI::CompletionHandler AIMessageService::endHandler(ReplyId replyId)
{
    return [self = QPointer<AIMessageService>(this), replyId] {
        if (self)
            self->makeAIMessage(replyId);
    };
}

OpenAIAPI::ErrorHandler AIMessageService::failureHandler(ReplyId replyId)
{
    return [self = QPointer<AIMessageService>(this), replyId](const AppError &error) {
        // Logged before the check, so a failure leaves a line in the log even when the service is
        // gone.
        ConsoleLog::write(FailureReport::logText(error));
        if (self)
            self->failReply(replyId, error);
    };
}

AIMessageService::ReplyId AIMessageService::beginReply(const QString &modelId, AnalysisType analysisType)
{
    // Ids count up from 1 and are not reused, so a late piece of an ended request cannot land in a
    // newer one.
    const ReplyId replyId = m_nextReplyId++;
    m_pendingReplies.emplace(replyId, PendingReply{modelId, analysisType, std::nullopt});
    return replyId;
}

std::optional<AIMessageService::PendingReply> AIMessageService::takeReply(ReplyId replyId)
{
    // Removing the entry is what makes a request end once: whichever of success, failure or
    // Gemini's fallback comes first gets the reply, and a later one finds none.
    auto node = m_pendingReplies.extract(replyId);
    if (node.empty())
        return std::nullopt;
    return std::move(node.mapped());
}

void AIMessageService::appendStreamedText(ReplyId replyId, const QString &piece)
{
    const auto found = m_pendingReplies.find(replyId);
    // A piece that arrives after its request has ended is dropped.
    if (found == m_pendingReplies.end())
        return;
    // The signal carries the text so far, not the piece: "Hel" followed by "lo" emits "Hel" and
    // then "Hello".
    found->second.text = found->second.text.value_or(QString()) + piece;
    emit replyStreamed(replyId, found->second.analysisType, *found->second.text);
}

void AIMessageService::makeAIMessage(ReplyId replyId)
{
    const std::optional<PendingReply> reply = takeReply(replyId);
    // A reply that ended without a single piece is no message.
    if (!reply || !reply->text) {
        emit replyEnded(replyId, QString());
        return;
    }
    const QString storedId = newMessageId();
    // Listeners learn the stored id before the reply is added to `messages`, so a view can match
    // the streamed text to the stored message when it turns up.
    emit replyEnded(replyId, storedId);
    // Not awaited, so sendMessage can return while the reply is still being stored;
    // storingFinished marks that end.
    detached(persistAIMessage(localReply(*reply), storedId), QStringLiteral("Storing a reply"));
}

void AIMessageService::failReply(ReplyId replyId, const AppError &error)
{
    const std::optional<PendingReply> reply = takeReply(replyId);
    // A request that has already ended is left as it is, with no second signal or card.
    if (!reply)
        return;
    // Two wordings of one failure: this one waits for sendMessage's caller, the other goes into
    // the chat. Text streamed before the failure is discarded.
    m_failures[replyId] = FailureReport::screenText(error);
    emit replyEnded(replyId, QString());
    detached(persistErrorMessage(*reply, FailureReport::chatText(error)), QStringLiteral("Storing an error reply"));
}

Message AIMessageService::localReply(const PendingReply &reply) const
{
    // Needs a reply with text, which makeAIMessage has checked.
    Message message = assistantMessage(m_chatId.value_or(QString()), *reply.text, reply.analysisType);
    message.isRead = true;
    message.modelId = reply.modelId;
    // These stay empty when the model is not in the list of available models, as may happen with
    // an id the caller named itself.
    message.modelName = QString();
    message.modelProvider = QString();
    for (const AIModelInfo &model : m_modelPreferences.availableModels()) {
        if (model.id == reply.modelId) {
            message.modelName = model.name;
            message.modelProvider = modelProviderDisplayName(model.vendor);
            break;
        }
    }
    return message;
}

QCoro::Task<> AIMessageService::persistAIMessage(Message localReply, QString storedId)
{
    // The reply is published before any storing, so it shows in `messages` even without a chat
    // room or when the store fails.
    m_messages.append(localReply);
    emit messagesChanged();
    if (!m_chatId) {
        // Emitted here too, so that a listener waiting for the end of storing is released when
        // there is nothing to store.
        emit storingFinished();
        co_return;
    }
    Message storedReply = localReply;
    // The stored copy takes the id already announced by replyEnded and starts unread, while the
    // local one is marked read.
    storedReply.id = storedId;
    storedReply.timestamp = store::Timestamp::deviceNow();
    storedReply.isRead = false;
    QPointer<AIMessageService> self(this);
    // Everything storeReply needs is copied or held weakly, so it can finish after this service is
    // destroyed; just the signal below depends on self.
    auto storing = storeReply(&m_store, *m_chatId, std::move(storedReply), m_titles, m_outbox);
    co_await std::move(storing);
    if (self)
        emit self->storingFinished();
}

QCoro::Task<> AIMessageService::persistErrorMessage(PendingReply reply, QString description)
{
    QPointer<AIMessageService> self(this);
    // With no room, or with error replies switched off, nothing is written, but storingFinished
    // still follows.
    if (m_chatId && m_storesErrorReplies) {
        auto storing = storeErrorReply(&m_store, *m_chatId, reply.modelId, reply.analysisType, description);
        co_await std::move(storing);
    }
    if (self)
        emit self->storingFinished();
}

} // namespace quorvel

#include "moc_AIMessageService.cpp"
