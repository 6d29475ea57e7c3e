// The transcript message, and the summary and title that follow it.

#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"
#include "models/TranscriptionSettings.h"
#include "platform/store/DocumentStore.h"
#include "services/RecordingManager.h"
#include "services/UserService.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"

#include "ai/MessageFanOut.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "services/ChatRoomService.h"
#include "services/RecordingChatRooms.h"
#include "services/RecordingInfoUpdates.h"
#include "services/UserService.h"

#include <QUuid>

namespace quorvel {

namespace {

AppError chatRoomMissing()
{
    return AppError(QString::fromLatin1(RecordingWork::errorDomain), -1,
                    QStringLiteral("Failed to initialize chat room"));
}

} // namespace

QCoro::Task<> RecordingWork::storeTranscriptionMessage(QString transcript)
{
    QPointer<RecordingWork> self(this);
    auto storing = storeTranscript(transcript);
    co_await std::move(storing);
    if (!self)
        co_return;
    auto following = followTranscript(transcript);
    co_await std::move(following);
}

QCoro::Task<> RecordingWork::storeTranscript(QString transcript)
{
    if (transcript.isEmpty())
        co_return;
    QPointer<RecordingWork> self(this);
    auto finding = roomForTranscript();
    const ChatRoom room = co_await std::move(finding);
    if (!self)
        co_return;
    const Message message = Message::transcript(m_chatRoomService->chatId(), transcript);
    auto committing = MessageFanOut::commit(m_services.store, message, room);
    co_await std::move(committing);
    if (!self)
        co_return;
    if (m_runOrigin)
        m_runOrigin->rememberFor(message.id);
}

QCoro::Task<> RecordingWork::followTranscript(QString transcript)
{
    QPointer<RecordingWork> self(this);
    // Busy from the first step to the last, so the work is kept between them.
    setIsFollowingTranscript(true);
    m_isSummarisingTranscript = true;
    auto summarising = generateSummaryAndTitle(transcript);
    co_await std::move(summarising);
    if (!self)
        co_return;
    m_isSummarisingTranscript = false;
    askAgainAfterSettingsChange();
    auto extracting = followUpWithActionItems(transcript);
    co_await std::move(extracting);
    if (self)
        setIsFollowingTranscript(false);
}

// The room the transcript goes to, as stored: a transcript is never skipped
// because the room's listener has not delivered the room yet. Without a
// bound room, the recording's room is found or made through the one
// get-or-create, so a room made meanwhile (by filing the recording) is the
// one used, never a second.
QCoro::Task<ChatRoom> RecordingWork::roomForTranscript()
{
    QPointer<RecordingWork> self(this);
    if (!m_chatRoomService) {
        // A new room gets its summary from this transcript, not from the
        // check for rooms opened without one.
        auto setting = setupRoom(true, false);
        co_await std::move(setting);
        if (!self || !m_chatRoomService)
            throw chatRoomMissing();
    }
    if (const std::optional<ChatRoom> &published = m_chatRoomService->chatRoom()) {
        const ChatRoom room = *published;
        co_return room;
    }
    auto reading = m_services.store.getDocument(StorePaths::chatRoom(m_chatRoomService->chatId()));
    const store::DocumentSnapshot snapshot = co_await std::move(reading);
    if (!snapshot.exists())
        throw chatRoomMissing();
    co_return ChatRoom::decodeReadable(snapshot.data(), snapshot.id());
}

QCoro::Task<> RecordingWork::generateSummaryAndTitle(std::optional<QString> transcript)
{
    QPointer<RecordingWork> self(this);
    QString text;
    if (transcript && !transcript->isEmpty()) {
        text = *transcript;
        ConsoleLog::write(QStringLiteral("✨ Using provided transcription text (%1 characters)").arg(text.size()));
    } else if (const std::optional<Message> stored = transcriptMessage(); stored && !stored->messageText.isEmpty()) {
        text = stored->messageText;
        ConsoleLog::write(QStringLiteral("✨ Fetched transcription from messages (%1 characters)").arg(text.size()));
    }
    if (text.isEmpty()) {
        ConsoleLog::write(QStringLiteral("⚠️ No transcription found to generate summary and title"));
        co_return;
    }
    ConsoleLog::write(QStringLiteral("✨ Generating summary and title for transcription"));
    auto summarising = summarise(text, summaryWait, QStringLiteral("❌ Error updating summary: "));
    co_await std::move(summarising);
    if (!self)
        co_return;
    // The title the summary's reply asked for may have failed, and only the
    // log would know: it is asked again here, where the user sees why.
    auto naming = generateTitleIfMissing();
    co_await std::move(naming);
    if (!self)
        co_return;
    if (m_chatRoomService && m_chatRoomService->chatRoom()) {
        const ChatRoom room = *m_chatRoomService->chatRoom();
        ConsoleLog::write(QStringLiteral("✅ Title from chatRoom: ") + room.chatTitle.value_or(QStringLiteral("nil")));
        if (room.chatTitle && !room.chatTitle->isEmpty())
            applyChatTitle(*room.chatTitle, room);
        ConsoleLog::write(QStringLiteral("✅ Summary and title generation completed"));
    }
}

void RecordingWork::applyChatTitle(const QString &title, const ChatRoom &room)
{
    if (m_recording) {
        Recording titled = *m_recording;
        titled.chatTitle = title;
        setRecording(titled);
        ConsoleLog::write(QStringLiteral("✅ Updated local recording title to: ") + title);
    }
    if (m_remoteRecording) {
        RemoteRecording titled = *m_remoteRecording;
        titled.chatTitle = title;
        setRemoteRecording(titled);
        ConsoleLog::write(QStringLiteral("✅ Updated remote recording title to: ") + title);
    }
    const QString recordingId = m_recording ? m_recording->id : m_remoteRecording ? m_remoteRecording->id : QString();
    if (recordingId.isEmpty() || !m_recordings)
        return;
    m_recordings->updateRecordingInfo(recordingId, m_chatRoomService->chatId(), title, room.summary);
}

} // namespace quorvel
