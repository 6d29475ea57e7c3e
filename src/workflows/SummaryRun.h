#pragma once

#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class AIMessageService;
class ChatRoomService;

// The two-sentence summary of a recording's transcript: asked on a message
// service of the summary's own (so the reply read back is the summary's, and
// a failed request leaves no error in the chat), then kept on the
// recording's chat room, whose title the AI service writes from it. It
// publishes whether it runs (one value) and keeps itself alive while it
// runs: its recording's work may go meanwhile. Main thread only.
// Since the failure leaves no trace in the chat, it is published with the
// run's end, for the window to say why no summary came.
class SummaryRun : public std::enable_shared_from_this<SummaryRun>
{
public:
    static constexpr auto modelId = "gpt-6-luna";
    static constexpr auto instruction =
        "Generate a very brief summary (2 sentences maximum) of the following transcription.\n"
        "Be concise and focus on the main topic or key point.";

    // Called with true when the run starts and with false and the failure
    // as the user is shown it (empty when there was none) when it ends.
    using Publish = std::function<void(bool running, const QString &failure)>;

    // Either service may go while the run waits: without the summary
    // service no summary comes, without the room none is kept there.
    SummaryRun(QPointer<AIMessageService> summaries, QPointer<ChatRoomService> room, Publish publish);

    // The summary of `transcript`, none when the request failed, no reply
    // had come `wait` after it (on the clock) or the reply was only white
    // space (a failure, published as one). A summary is kept on the room;
    // a failure to keep it is logged with `failurePrefix`.
    QCoro::Task<std::optional<QString>> run(QString transcript, std::chrono::milliseconds wait, QString failurePrefix);

private:
    QCoro::Task<std::optional<QString>> request(QString transcript, std::chrono::milliseconds wait);
    QCoro::Task<> keep(QString summary, QString failurePrefix);

    QPointer<AIMessageService> m_summaries;
    QPointer<ChatRoomService> m_room;
    Publish m_publish;
    QString m_failure;
};

} // namespace quorvel
