#pragma once

#include "AnthropicAPI.h"
#include "GeminiAPI.h"
#include "GroqAPI.h"
#include "OpenAIAPI.h"
#include "TitleGenerationService.h"

#include "models/AnalysisType.h"
#include "models/Message.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <map>
#include <optional>

namespace quorvel {

class ModelPreferenceManager;
class ReplyOutbox;

namespace store {
class DocumentStore;
}

// The one road by which the application asks a language model about a
// recording: questions, analyses and the summary. It wraps the question and
// its context into one tagged prompt, sends it to the provider the model id
// names, gathers the streamed reply and, when the reply has ended, publishes
// it in `messages` and stores it as a message of the AI assistant for every
// participant of the chat room. A failure becomes an error reply in the chat.
// A reply the store could not take because it could not be reached waits in
// the account's ReplyOutbox and is written once the store is back.
//
// Each request keeps its own analysis type and its own gathered text, so
// requests that overlap on one service (the summary and an analysis after a
// new transcript, or a question asked while an analysis streams) never
// relabel or merge into each other.
class AIMessageService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Message> messages READ messages NOTIFY messagesChanged)

public:
    static constexpr auto fallbackModelId = "gpt-6-luna";
    static constexpr auto geminiFallbackModelId = "openai/gpt-oss-120b";

    // `chatId` is the chat room of `store` replies are stored in; none keeps
    // them only in `messages`. `modelPreferences` (the model chosen when a
    // request names none) and `store` outlive the service.
    AIMessageService(ModelPreferenceManager &modelPreferences, store::DocumentStore &store,
                     std::optional<QString> chatId, const ProviderSettings &settings, QObject *parent = nullptr);

    // The replies made by this service, in the order they were completed.
    const QList<Message> &messages() const { return m_messages; }
    // The analysis type of the request most recently started.
    AnalysisType analysisType() const { return m_analysisType; }

    // Asks `question` about `context` with the model (none: the user's
    // chosen model, else "gpt-6-luna") and sends it where the model's
    // catalogue entry routes it; a model the catalogue cannot route gets an
    // error reply saying so. Returns when the provider call is over; never
    // fails towards the caller: it gives the failure as the asker is shown
    // it (FailureReport::screenText), or none when the model answered. Photos go only to the
    // Anthropic, Gemini and OpenAI models.
    QCoro::Task<std::optional<QString>> sendMessage(QString question, QString context, QString conversation,
                                                    std::optional<QString> modelId, QList<QImage> images,
                                                    AnalysisType analysisType);

    static QString prompt(const QString &context, const QString &conversation, const QString &question);

    // Keys and addresses for the requests (and chat titles) from now on; a
    // request under way keeps the ones it started with.
    void setProviderSettings(const ProviderSettings &settings);

    // Whether a failed request leaves an error reply in the chat (the
    // default). A request made on the user's behalf behind the scenes, such
    // as the summary after a new transcript, fails without a trace there.
    void setStoresErrorReplies(bool stores) { m_storesErrorReplies = stores; }

    // Where a reply goes when the store cannot be reached, to be written
    // once it can (none: such a reply fails as any other). The outbox is
    // the account's; it may go first.
    void setReplyOutbox(ReplyOutbox *outbox);
    ReplyOutbox *replyOutbox() const;

signals:
    void messagesChanged();
    // A reply's (or an error reply's) storing has ended, stored or not.
    void storingFinished();
    // The text of request `replyId` so far, each time a piece arrives, so a
    // view can show the reply while it streams.
    void replyStreamed(quint64 replyId, quorvel::AnalysisType analysisType, const QString &text);
    // Request `replyId` streams no more. `storedMessageId` is the id its
    // reply is being stored under, empty when it made no reply.
    void replyEnded(quint64 replyId, const QString &storedMessageId);

private:
    using ReplyId = quint64;
    // One request's reply while it streams.
    struct PendingReply
    {
        QString modelId;
        AnalysisType analysisType;
        std::optional<QString> text; // none until the first piece
    };

    QString resolvedModelId(const std::optional<QString> &modelId) const;

    ReplyId beginReply(const QString &modelId, AnalysisType analysisType);
    std::optional<PendingReply> takeReply(ReplyId replyId);
    void appendStreamedText(ReplyId replyId, const QString &piece);
    void makeAIMessage(ReplyId replyId);
    // Ends the request with an error reply whose text is the failure as
    // FailureReport::chatText gives it; the caller gets its screenText.
    void failReply(ReplyId replyId, const AppError &error);
    // The provider service of the request's model; none (and the request
    // failed) when the catalogue cannot route it.
    std::optional<ProviderId> routeOf(ReplyId replyId);

    QCoro::Task<> sendToAnthropic(ReplyId replyId, QString prompt, QList<QImage> images);
    QCoro::Task<bool> sendToGemini(ReplyId replyId, QString prompt, QList<QImage> images);
    QCoro::Task<> sendToGroq(ReplyId replyId, QString prompt);
    QCoro::Task<> sendToOpenAIClient(ReplyId replyId, const QString &prompt, const QList<QImage> &images);
    OpenAIAPI::TextHandler pieceHandler(ReplyId replyId);
    OpenAIAPI::CompletionHandler endHandler(ReplyId replyId);
    OpenAIAPI::ErrorHandler failureHandler(ReplyId replyId);

    QCoro::Task<> persistAIMessage(Message localReply, QString storedId);
    std::optional<QString> takeFailure(ReplyId replyId);
    QCoro::Task<> persistErrorMessage(PendingReply reply, QString description);

    Message localReply(const PendingReply &reply) const;

    ModelPreferenceManager &m_modelPreferences;
    store::DocumentStore &m_store;
    OpenAIAPI m_openAIAPI;
    AnthropicAPI m_anthropicAPI;
    GeminiAPI m_geminiAPI;
    GroqAPI m_groqAPI;
    TitleGenerationService m_titles;
    QList<Message> m_messages;
    std::map<ReplyId, PendingReply> m_pendingReplies;
    // What the asker is shown about requests that failed, until
    // sendMessage hands it to its caller.
    std::map<ReplyId, QString> m_failures;
    ReplyId m_nextReplyId = 1;
    std::optional<QString> m_chatId;
    QPointer<ReplyOutbox> m_outbox;
    AnalysisType m_analysisType = AnalysisType::summary;
    bool m_storesErrorReplies = true;
};

} // namespace quorvel
