#pragma once

#include "ai/ActionItemRecords.h"
#include "models/AnalysisType.h"
#include "models/Message.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class AIMessageService;
class AuthClient;
class ChatRoomService;
class ModelPreferenceManager;

namespace store {
class DocumentStore;
}

// One request to the AI about a recording, on its chat's message service:
// an analysis with the user's model, a user's own question, or the "Action
// Items" analysis followed by the extraction of the items of ITS reply. It
// publishes whether it runs (one value) and keeps itself alive while it
// runs: its recording's work may go meanwhile. Main thread only.
class AnalysisRun : public std::enable_shared_from_this<AnalysisRun>
{
public:
    // How long an analysis stays under way after its request, as its reply settles.
    static constexpr std::chrono::milliseconds analysisWait{2000};
    // How long the extraction waits for its reply to reach the chat room,
    // and how often it looks.
    static constexpr std::chrono::milliseconds actionItemsReplyTimeout{30000};
    static constexpr std::chrono::milliseconds actionItemsReplyPoll{500};

    using Publish = std::function<void(bool running)>;

    // `models`, and the `store` and `auth` the action items are saved
    // with, outlive the run. `items` names the recording (its id and
    // title) and the user its action items are saved for; the room fills
    // in the rest when they are saved.
    AnalysisRun(ModelPreferenceManager &models, store::DocumentStore &store, const AuthClient &auth,
                QPointer<AIMessageService> messages, QPointer<ChatRoomService> room, ActionItemRecords::Origin items,
                Publish publish);

    // The analysis `type` of `text` with the photos, with the user's model
    // (none chosen: the message service's default). Gives the failure as the
    // chat words it, none when the model answered.
    QCoro::Task<std::optional<QString>> analyse(AnalysisType type, QString text, QList<QImage> images);
    // A user's own question about `context` with the photos, its answer
    // stored as `answerType`. Gives the failure as the chat words it, none
    // when the model answered.
    QCoro::Task<std::optional<QString>> ask(QString question, QString context, QList<QImage> images,
                                            AnalysisType answerType = AnalysisType::defaultType);
    // The "Action Items" analysis of `text`, then the items of its reply
    // (an older reply is never extracted again). Gives why no items were
    // saved, as the user is shown it (the request failed, no reply came,
    // the reply held no list, the items could not be saved); none when
    // they were saved, the reply listed none or only items the user has
    // from this chat already (made again, they would be listed twice).
    // Failures are logged too.
    QCoro::Task<std::optional<QString>> extractActionItems(QString text, QList<QImage> images);

private:
    // Gives the request's failure as the asker is shown it; none when the model answered.
    QCoro::Task<std::optional<QString>> sendAnalysis(AnalysisType type, QString text, QList<QImage> images);
    // Waits (on the clock, at most actionItemsReplyTimeout) for an "Action
    // Items" message of the AI in the room that is not among `earlier`.
    QCoro::Task<std::optional<Message>> awaitNewActionItemsReply(QStringList earlier);
    // Reads an "Action Items" reply and saves its items; gives why none
    // were saved, none when they were or the reply listed none.
    QCoro::Task<std::optional<QString>> saveItemsOf(Message reply);
    QStringList actionItemsMessageIds() const;
    // The items of `extracted` the user does not have from the chat yet, each
    // once; throws the store's error.
    QCoro::Task<QList<ExtractedActionItem>> freshItems(QList<ExtractedActionItem> extracted, QString chatId);

    ModelPreferenceManager &m_models;
    store::DocumentStore &m_store;
    const AuthClient &m_auth;
    QPointer<AIMessageService> m_messages;
    QPointer<ChatRoomService> m_room;
    ActionItemRecords::Origin m_items;
    Publish m_publish;
};

} // namespace quorvel
