/*
 * Sends one AI request through a chat's message service and, for action items, follows its reply
 * into the store. The public coroutines hold a shared pointer to the run and publish true before
 * the work and false after it; the private ones rely on that and do neither. Extraction notes the
 * replies already in the room, sends the analysis, polls the room for a new reply, drops items
 * already known and saves the rest. The room and message service are weak pointers that may become
 * null at a suspension, and failures travel back as optional text.
 */
#include "workflows/AnalysisRun.h"

#include "ai/AIMessageService.h"
#include "ai/ActionItemReplyReader.h"
#include "ai/AnalysisPrompts.h"
#include "ai/ModelPreferenceManager.h"
#include "models/User.h"
#include "platform/system/AppError.h"
#include "platform/system/Clock.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "services/ActionItemService.h"
#include "services/ChatRoomService.h"

#include <QSet>

namespace quorvel {

AnalysisRun::AnalysisRun(ModelPreferenceManager &models, store::DocumentStore &store, const AuthClient &auth,
                         QPointer<AIMessageService> messages, QPointer<ChatRoomService> room,
                         ActionItemRecords::Origin items, Publish publish)
    : m_models(models)
    , m_store(store)
    , m_auth(auth)
    , m_messages(std::move(messages))
    , m_room(std::move(room))
    , m_items(std::move(items))
    , m_publish(std::move(publish))
{
}

QCoro::Task<std::optional<QString>> AnalysisRun::analyse(AnalysisType type, QString text, QList<QImage> images)
{
    // Lives in the coroutine's frame, so the members stay valid across each suspension even if the
    // owner drops the run. The run must already be owned by a shared_ptr, otherwise
    // shared_from_this throws.
    const std::shared_ptr<AnalysisRun> self = shared_from_this();
    m_publish(true);
    auto sending = sendAnalysis(type, text, std::move(images));
    std::optional<QString> failure = co_await std::move(sending);
    m_publish(false);
    co_return failure;
}

QCoro::Task<std::optional<QString>> AnalysisRun::sendAnalysis(AnalysisType type, QString text, QList<QImage> images)
{
    // A type that has no prompt is sent with an empty one instead of ending the request here.
    const QString prompt = AnalysisPrompts::prompt(rawValue(type)).value_or(QString());
    std::optional<QString> modelId;
    if (const std::optional<AIModelInfo> selected = m_models.selectedModelInfo())
        modelId = selected->id;
    std::optional<QString> failure;
    if (m_messages) {
        auto sending = m_messages->sendMessage(prompt, text, QString(), modelId, std::move(images), type);
        failure = co_await std::move(sending);
    }
    // The wait follows a failed request too, so the run is still published as running for 2 s
    // after the request ends. Extraction passes through here as well and starts looking for its
    // reply only after this wait.
    auto waiting = Environment::current().clock().sleep(analysisWait);
    co_await std::move(waiting);
    co_return failure;
}

QCoro::Task<std::optional<QString>> AnalysisRun::ask(QString question, QString context, QList<QImage> images,
                                                     AnalysisType answerType)
{
    // Unlike an analysis, a question passes no model id and has no settling wait: the run is
    // published as ended as soon as the send returns.
    const std::shared_ptr<AnalysisRun> self = shared_from_this();
    m_publish(true);
    std::optional<QString> failure;
    if (m_messages) {
        auto sending =
            m_messages->sendMessage(question, context, QString(), std::nullopt, std::move(images), answerType);
        failure = co_await std::move(sending);
    }
    m_publish(false);
    co_return failure;
}

// Takes the ids whoever the sender is; with the room gone the list is empty.
QStringList AnalysisRun::actionItemsMessageIds() const
{
    QStringList ids;
    if (m_room) {
        for (const Message &message : m_room->messages()) {
            if (message.analysisType == AnalysisType::actionItems)
                ids.append(message.id);
        }
    }
    return ids;
}

QCoro::Task<std::optional<QString>> AnalysisRun::extractActionItems(QString text, QList<QImage> images)
{
    const std::shared_ptr<AnalysisRun> self = shared_from_this();
    m_publish(true);
    // Must be taken before the request goes out. Taken afterwards, it could already hold this
    // run's own reply, which would then be skipped as an earlier one until the wait timed out.
    const QStringList earlier = actionItemsMessageIds();
    auto analysing = sendAnalysis(AnalysisType::actionItems, text, std::move(images));
    std::optional<QString> failure = co_await std::move(analysing);
    // A failed request leaves an error card, never a reply to read items from.
    if (!failure) {
        auto awaiting = awaitNewActionItemsReply(earlier);
        const std::optional<Message> reply = co_await std::move(awaiting);
        if (reply) {
            auto saving = saveItemsOf(*reply);
            failure = co_await std::move(saving);
        } else {
            ConsoleLog::write(QStringLiteral("ActionItems: No action items reply arrived in the chat room"));
            failure = QStringLiteral("No reply came from the AI service.");
        }
    }
    m_publish(false);
    co_return failure;
}

// The reply of this run is the AI's "Action Items" message that was not in
// the room when the run began; an older one is never extracted again.
QCoro::Task<std::optional<Message>> AnalysisRun::awaitNewActionItemsReply(QStringList earlier)
{
    Clock &clock = Environment::current().clock();
    // The 30 s count from here, not from the request, so the time spent sending and the 2 s
    // settling wait are not part of them.
    const Clock::TimePoint deadline = clock.now() + actionItemsReplyTimeout;
    const QString ai = User::aiAssistant().uid.value();
    std::optional<Message> reply;
    // The room is tested again after each sleep because it can be destroyed meanwhile; the loop
    // then ends without a reply.
    while (m_room && !reply) {
        for (const Message &message : m_room->messages()) {
            // The sender is checked because the type alone does not tell the AI's reply from
            // another participant's message of the same type.
            if (message.analysisType == AnalysisType::actionItems && message.fromId == ai
                && !earlier.contains(message.id)) {
                reply = message;
                break;
            }
        }
        // The deadline is tested after the look through the room, so a reply that lands during the
        // last sleep is still found. With exact 500 ms sleeps the looks fall at 0, 0.5, 1.0 and so
        // on up to 30.0 s.
        if (reply || clock.now() >= deadline)
            break;
        auto waiting = clock.sleep(actionItemsReplyPoll);
        co_await std::move(waiting);
    }
    co_return reply;
}

QCoro::Task<std::optional<QString>> AnalysisRun::saveItemsOf(Message reply)
{
    if (!m_room || m_room->chatId().isEmpty()) {
        ConsoleLog::write(QStringLiteral("ActionItems: No chat ID available"));
        co_return QStringLiteral("The recording's chat is not available.");
    }
    // No value means the reply could not be read and is reported as a failure; an empty list is a
    // valid answer and ends the run without one.
    const std::optional<QList<ExtractedActionItem>> extracted = ActionItemReplyReader::read(reply.messageText);
    if (!extracted) {
        ConsoleLog::write(QStringLiteral("ActionItems: Failed to parse JSON"));
        co_return QStringLiteral("The AI's reply held no list of action items that could be read.");
    }
    if (extracted->isEmpty()) {
        ConsoleLog::write(QStringLiteral("ActionItems: No action items found in response"));
        co_return std::nullopt;
    }
    QList<ExtractedActionItem> fresh;
    // If the earlier items can't be read, nothing is saved, since without them the duplicates
    // could not be told from new items.
    try {
        auto reading = freshItems(*extracted, m_room->chatId());
        fresh = co_await std::move(reading);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("ActionItems: Error reading the items made before: ") + error.description());
        co_return QStringLiteral("The action items could not be saved: ") + error.description();
    }
    // The list already shows every item of the reply: nothing failed.
    if (fresh.isEmpty()) {
        ConsoleLog::write(QStringLiteral("ActionItems: Every item was made from this chat before"));
        co_return std::nullopt;
    }
    // Checked a second time because the room may have gone while the earlier items were being
    // read, and its chat id and participants are needed below.
    if (!m_room)
        co_return QStringLiteral("The recording's chat is not available.");
    // Works on a copy, so the origin given to the constructor stays as it was. An empty recording
    // id falls back to the chat id.
    ActionItemRecords::Origin origin = m_items;
    origin.chatId = m_room->chatId();
    if (origin.recordingId.isEmpty())
        origin.recordingId = origin.chatId;
    origin.sourceMessageId = reply.id;
    origin.sharedWith = ActionItemRecords::sharedWith(m_room->chatRoom(), origin.createdBy);
    const QList<ActionItem> items =
        ActionItemRecords::build(fresh, origin, DueDateParser::current(), Environment::current().clock().nowDateTime());
    std::optional<QString> failure;
    try {
        auto saving = ActionItemService::saveActionItems(m_store, m_auth, items);
        co_await std::move(saving);
        ConsoleLog::write(QStringLiteral("ActionItems: Successfully stored %1 action items").arg(items.size()));
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("ActionItems: Error storing action items: ") + error.description());
        failure = QStringLiteral("The action items could not be saved: ") + error.description();
    }
    co_return failure;
}

// One item a task: an item whose words (case and surrounding white space
// aside) the user already has from this chat was made from the same
// transcript, and is not made again.
QCoro::Task<QList<ExtractedActionItem>> AnalysisRun::freshItems(QList<ExtractedActionItem> extracted, QString chatId)
{
    // Both sides are compared through this key, which also collapses white space inside the text:
    // "  Call   Anna " and "call anna" both become "call anna". Only the comparison uses it; the
    // item keeps its own wording.
    const auto key = [](const QString &text) { return text.simplified().toCaseFolded(); };
    auto reading = ActionItemService::fetchActionItemsForChat(m_store, m_auth, chatId);
    // A store error is not caught here; it reaches saveItemsOf, which turns it into the text shown
    // to the user.
    const QList<ActionItem> made = co_await std::move(reading);
    QSet<QString> known;
    for (const ActionItem &item : made)
        known.insert(key(item.text));
    QList<ExtractedActionItem> fresh;
    for (const ExtractedActionItem &item : extracted) {
        if (!known.contains(key(item.text))) {
            // Adding the key at once also removes repeats within the reply: from "Send report",
            // "send  report" and "Book room", the first and third remain, in the reply's order.
            known.insert(key(item.text));
            fresh.append(item);
        }
    }
    co_return fresh;
}

} // namespace quorvel
