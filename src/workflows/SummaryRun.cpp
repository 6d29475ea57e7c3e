/*
 * Asks an AI service for a short summary of a transcript and stores the answer on the chat room.
 * One coroutine drives two steps in order: the request, which sends, waits out a fixed pause and
 * looks through the newly arrived messages, and then the storing, which happens only if a summary
 * came. The failure text set by the request is handed out with the final publish.
 */
#include "workflows/SummaryRun.h"

#include "ai/AIMessageService.h"
#include "models/AnalysisType.h"
#include "platform/system/AppError.h"
#include "platform/system/Clock.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "services/ChatRoomService.h"

#include <QCoreApplication>

namespace quorvel {

SummaryRun::SummaryRun(QPointer<AIMessageService> summaries, QPointer<ChatRoomService> room, Publish publish)
    : m_summaries(std::move(summaries))
    , m_room(std::move(room))
    , m_publish(std::move(publish))
{
}

QCoro::Task<std::optional<QString>> SummaryRun::run(QString transcript, std::chrono::milliseconds wait,
                                                    QString failurePrefix)
{
    // Needs the object to be owned by a shared_ptr already: shared_from_this throws otherwise.
    const std::shared_ptr<SummaryRun> self = shared_from_this();
    m_publish(true, QString());
    auto requesting = request(transcript, wait);
    const std::optional<QString> summary = co_await std::move(requesting);
    if (summary) {
        auto keeping = keep(*summary, failurePrefix);
        co_await std::move(keeping);
    }
    m_publish(false, m_failure);
    co_return summary;
}

QCoro::Task<std::optional<QString>> SummaryRun::request(QString transcript, std::chrono::milliseconds wait)
{
    std::optional<QString> summary;
    if (!m_summaries)
        co_return summary;
    // Counted before sending, so older summaries are not picked up: with 4 messages already there,
    // the search starts at index 4.
    const qsizetype before = m_summaries->messages().size();
    auto sending = m_summaries->sendMessage(QString::fromUtf8(instruction), transcript, QString(),
                                            QString::fromLatin1(modelId), {}, AnalysisType::summary);
    const std::optional<QString> failure = co_await std::move(sending);
    // A failure does not end the request: the wait still passes and the replies are still
    // searched.
    m_failure = failure.value_or(QString());
    auto waiting = Environment::current().clock().sleep(wait);
    co_await std::move(waiting);
    // Checked again because the service may have been destroyed during either suspension.
    if (!m_summaries)
        co_return summary;
    const QList<Message> &replies = m_summaries->messages();
    for (qsizetype index = before; index < replies.size(); ++index) {
        if (replies[index].analysisType == AnalysisType::summary) {
            summary = replies[index].messageText;
            break;
        }
    }
    // An empty reply is no summary: kept, it would count as one for good,
    // and the room would never be summarised again.
    if (summary && summary->trimmed().isEmpty()) {
        summary.reset();
        if (m_failure.isEmpty())
            m_failure = QCoreApplication::translate("SummaryRun", "The AI service sent an empty summary.");
    }
    co_return summary;
}

QCoro::Task<> SummaryRun::keep(QString summary, QString failurePrefix)
{
    if (!m_room)
        co_return;
    try {
        auto updating = m_room->updateSummary(summary);
        co_await std::move(updating);
        ConsoleLog::write(QStringLiteral("✅ Summary updated in the chat room"));
    } catch (const AppError &error) {
        // Only logged: the caller still gets the summary, and the published failure stays as the
        // request left it.
        ConsoleLog::write(failurePrefix + error.description());
    }
}

} // namespace quorvel
