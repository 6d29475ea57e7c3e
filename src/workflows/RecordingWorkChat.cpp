// The recording's chat room: finding or making it, binding it, and what the
// room's changes carry into the work.

#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"
#include "models/TranscriptionSettings.h"
#include "platform/store/DocumentStore.h"
#include "services/RecordingManager.h"
#include "services/UserService.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"

#include "ai/AIMessageService.h"
#include "ai/FailureReport.h"
#include "ai/ReplyOutbox.h"
#include "ai/TitleGenerationService.h"
#include "models/User.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "services/ChatRoomService.h"
#include "services/RecordingChatRooms.h"
#include "services/RecordingInfoUpdates.h"
#include "services/TranscriptIndex.h"
#include "services/UserService.h"
#include "transcription/TranscriptGaps.h"

#include <algorithm>

namespace quorvel {

namespace {

// A summary of white space alone (an empty reply kept by an earlier
// version) is none: such a room is summarised again.
bool isSummary(const std::optional<QString> &summary)
{
    return summary && !summary->trimmed().isEmpty();
}

} // namespace

// Passing true for the summary check means that, once the room is bound, a missing summary, title
// and action items are asked for as well; the task ends only after those steps have ended.
QCoro::Task<> RecordingWork::setupChatRoom(bool createIfMissing)
{
    auto setting = setupRoom(createIfMissing, true);
    co_await std::move(setting);
}

// Another step of the work may bind the room while this one looks for it:
// both come to the one room (findOrCreateRoom takes turns), bound once.
QCoro::Task<> RecordingWork::setupRoom(bool createIfMissing, bool checkSummary)
{
    // A bound room ends the call here, so asking again costs no lookup.
    if (m_chatRoomService)
        co_return;
    QPointer<RecordingWork> self(this);
    // A remote recording already carries its chat id, so it is bound without a search, and
    // createIfMissing has no effect on it.
    if (m_remoteRecording) {
        auto binding = bindRoom(m_remoteRecording->chatId, checkSummary);
        co_await std::move(binding);
        co_return;
    }
    const QString uid = accountUid();
    std::optional<QString> chatId;
    if (createIfMissing) {
        auto making = RecordingChatRooms::findOrCreateRoom(m_services.store, uid, m_recording);
        chatId = co_await std::move(making);
    } else if (!uid.isEmpty()) {
        // Without a profile no room can be the user's.
        auto finding = RecordingChatRooms::findRoom(m_services.store, uid, m_recording ? m_recording->id : QString());
        chatId = co_await std::move(finding);
    }
    // The check at the top is stale after the wait: another step may have bound a room meanwhile.
    // Nothing suspends between this check and the point where bindRoom sets m_chatRoomService, so
    // two calls that waited side by side cannot both pass.
    if (!self || m_chatRoomService)
        co_return;
    // Without a room there is no transcript to show. m_chatRoomService stays null, so a later call
    // searches again.
    if (!chatId) {
        setHasTranscription(false);
        co_return;
    }
    auto binding = bindRoom(*chatId, checkSummary);
    co_await std::move(binding);
}

QCoro::Task<> RecordingWork::bindChatRoom(QString chatId)
{
    auto binding = bindRoom(chatId, true);
    co_await std::move(binding);
}

// The room is read once before the listeners start, so a local recording
// learns its chat id whenever its room exists, not only when the listener
// happened to be quicker than this step.
QCoro::Task<> RecordingWork::bindRoom(QString chatId, bool checkSummary)
{
    QPointer<RecordingWork> self(this);
    // The work is the service's QObject parent, so the service goes with it at the latest; the
    // QPointer turns null if it goes earlier.
    QPointer<ChatRoomService> service =
        new ChatRoomService(chatId, m_services.users, m_services.store, m_services.objects, this);
    // Set before the first co_await, because setupRoom takes a non-null m_chatRoomService as the
    // sign that a room is bound or being bound.
    m_chatRoomService = service;
    emit chatRoomServiceChanged();
    observeChatRoom();
    auto loading = service->loadChatRoom();
    co_await std::move(loading);
    // Either object may have been deleted while the room was loading, so both are checked before a
    // member is touched.
    if (!self || !service)
        co_return;
    // Only a local recording whose room was really loaded gets a remote counterpart; a work opened
    // on a remote recording keeps the one it has.
    if (!m_remoteRecording && m_recording && service->chatRoom()) {
        if (m_persistsChatIdLocally) {
            auto saving = saveChatIdToLocalRecording(chatId);
            co_await std::move(saving);
            if (!self)
                co_return;
        }
        // Needed before the summary check: applyChatRoomUpdate and summarise put a summary on
        // m_remoteRecording alone, and without one checkSummaryAfterBinding would not see the new
        // summary there.
        makeRemoteRecording(chatId);
    }
    // The action items wait until the whole summary check is over, its pauses included, so the two
    // follow-ups of one binding run one after the other.
    if (checkSummary) {
        auto checking = checkSummaryAfterBinding();
        co_await std::move(checking);
        if (!self)
            co_return;
        auto completing = completeActionItemsAfterBinding();
        co_await std::move(completing);
    }
}

void RecordingWork::observeChatRoom()
{
    const QString chatId = m_chatRoomService->chatId();
    // Read once, so both message services below start with the same settings.
    const ProviderSettings settings = providerSettings();
    m_messageService = new AIMessageService(m_services.modelPreferences, m_services.store, chatId, settings, this);
    m_messageService->setReplyOutbox(m_replyOutbox);
    emit messageServiceChanged();
    m_summaryService = new AIMessageService(m_services.modelPreferences, m_services.store, chatId, settings, this);
    // A failed summary leaves no error card among the room's messages; its failure reaches the
    // user through m_summaryFailure, which countSummaryRun sets.
    m_summaryService->setStoresErrorReplies(false);
    connect(m_chatRoomService.data(), &ChatRoomService::chatRoomChanged, this, &RecordingWork::applyChatRoomUpdate);
    connect(m_chatRoomService.data(), &ChatRoomService::messagesChanged, this, &RecordingWork::applyChatMessages);
    // Called once by hand after connecting, so that whatever the service already holds is taken
    // over without waiting for its next signal.
    applyChatRoomUpdate();
    applyChatMessages();
}

void RecordingWork::applyChatRoomUpdate()
{
    const std::optional<ChatRoom> room = m_chatRoomService ? m_chatRoomService->chatRoom() : std::nullopt;
    if (!room)
        return;
    // An absent or empty title never wipes the one a recording already has. The comparisons below
    // skip the setters when the title is unchanged.
    if (room->chatTitle && !room->chatTitle->isEmpty()) {
        if (m_recording && m_recording->chatTitle != room->chatTitle) {
            Recording titled = *m_recording;
            titled.chatTitle = room->chatTitle;
            setRecording(titled);
        }
        if (m_remoteRecording && m_remoteRecording->chatTitle != room->chatTitle) {
            RemoteRecording titled = *m_remoteRecording;
            titled.chatTitle = room->chatTitle;
            setRemoteRecording(titled);
        }
    }
    // This tests for an empty string only, so a summary of blanks is copied too; isSummary is what
    // later decides that it does not count.
    if (room->summary && !room->summary->isEmpty() && m_remoteRecording
        && m_remoteRecording->summary != room->summary) {
        RemoteRecording summarised = *m_remoteRecording;
        summarised.summary = room->summary;
        setRemoteRecording(summarised);
    }
    // Reported on every update of an existing room, even when neither recording changed above, and
    // with the room's own values, which may be absent.
    reportRoomInfo(*room);
}

void RecordingWork::reportRoomInfo(const ChatRoom &room)
{
    // The local recording's id comes first; makeRemoteRecording gives the remote one the same id,
    // so the choice matters only while just one of them exists.
    QString recordingId;
    if (m_recording)
        recordingId = m_recording->id;
    else if (m_remoteRecording)
        recordingId = m_remoteRecording->id;
    else
        return;
    const std::optional<QString> chatId = m_chatRoomService ? std::optional<QString>(m_chatRoomService->chatId())
                                                            : (m_recording ? m_recording->chatId : std::nullopt);
    if (m_recordings)
        m_recordings->updateRecordingInfo(recordingId, chatId, room.chatTitle, room.summary);
}

void RecordingWork::applyChatMessages()
{
    const std::optional<Message> transcript = transcriptMessage();
    // Only the flag is lowered when no transcript is found; the text taken over earlier stays as
    // it was.
    if (!transcript) {
        setHasTranscription(false);
        return;
    }
    setCurrentText(transcript->messageText);
    setTranscriptionText(transcript->messageText);
    // The library finds the recording by its transcript as the room has it now.
    const QString recordingId = m_recording ? m_recording->id : (m_remoteRecording ? m_remoteRecording->id : QString());
    if (m_session && !recordingId.isEmpty())
        m_session->transcriptIndex()->setTranscript(recordingId, transcript->messageText);
    if (m_recording) {
        Recording transcribed = *m_recording;
        transcribed.transcription = transcript->messageText;
        setRecording(transcribed);
    }
    // Raised last, so whoever reacts to the flag finds the texts and the recording already filled.
    setHasTranscription(true);
}

std::optional<Message> RecordingWork::firstRoomMessage(AnalysisType type) const
{
    if (!m_chatRoomService)
        return std::nullopt;
    const QString ai = User::aiAssistant().uid.value();
    // The first match in the service's order wins, and both type and sender must fit: with a
    // participant's message marked as a transcription followed by the assistant's, the second is
    // returned.
    for (const Message &message : m_chatRoomService->messages()) {
        if (message.analysisType == type && message.fromId == ai)
            return message;
    }
    return std::nullopt;
}

// Only the AI assistant writes transcripts: a participant's message that
// claims the type is no transcript.
std::optional<Message> RecordingWork::transcriptMessage() const
{
    return firstRoomMessage(AnalysisType::transcription);
}

QCoro::Task<> RecordingWork::saveChatIdToLocalRecording(QString chatId)
{
    if (!m_recording)
        co_return;
    QPointer<RecordingWork> self(this);
    Recording withChat = *m_recording;
    withChat.chatId = chatId;
    // A failed write is only logged: the recording in memory takes the chat id either way, and
    // bindRoom goes on.
    if (RecordingInfoUpdates *recordings = m_recordings) {
        try {
            auto updating = recordings->updateRecordingChatId(withChat);
            co_await std::move(updating);
        } catch (const AppError &error) {
            ConsoleLog::write(QStringLiteral("Error saving the chat id of the recording: ") + error.description());
        }
    }
    if (!self)
        co_return;
    setRecording(withChat);
    ConsoleLog::write(QStringLiteral("✅ Updated local recording with chatId: ") + chatId);
}

void RecordingWork::makeRemoteRecording(const QString &chatId)
{
    // Needs m_recording to be set; bindRoom checks that before it calls.
    const Recording &local = *m_recording;
    RemoteRecording remote;
    remote.id = local.id;
    remote.chatId = chatId;
    // The file name stands in only for an absent title; a title that is present but empty is kept
    // as it is.
    remote.chatTitle = local.chatTitle.value_or(local.fileName);
    remote.fileName = local.fileName;
    remote.duration = local.duration;
    remote.timestamp = store::Timestamp::fromDateTime(local.createdAt);
    // Holds the transcript if applyChatMessages has already found one.
    remote.transcription = m_transcriptionText;
    if (m_chatRoomService && m_chatRoomService->chatRoom())
        remote.summary = m_chatRoomService->chatRoom()->summary;
    remote.taskId = local.taskId;
    remote.termId = local.termId;
    setRemoteRecording(remote);
}

// A room opened without a summary gets one from its transcript, and a
// summarised room without a title its title. The room's messages arrive a
// moment after the room, so the check looks again after each wait.
QCoro::Task<> RecordingWork::checkSummaryAfterBinding()
{
    QPointer<RecordingWork> self(this);
    for (int attempt = 0; attempt < summaryCheckAttempts; ++attempt) {
        if (!self || !m_chatRoomService)
            co_return;
        // Read anew in each round, because the room may have changed during the waits below.
        const std::optional<ChatRoom> &room = m_chatRoomService->chatRoom();
        if (!room)
            continue;
        // With a summary in place only the title can be missing, so one request for it ends the
        // check.
        if (isSummary(room->summary)) {
            auto naming = generateTitleIfMissing();
            co_await std::move(naming);
            co_return;
        }
        // Does nothing while the transcript has not arrived; the next round then tries again after
        // the pause.
        auto generating = generateSummaryIfMissing();
        co_await std::move(generating);
        if (!self)
            co_return;
        auto waiting = Environment::current().clock().sleep(summaryCheckWait);
        co_await std::move(waiting);
        if (!self)
            co_return;
        // The recording is asked rather than the room, since summarise writes a new summary
        // straight to it.
        if (m_remoteRecording && isSummary(m_remoteRecording->summary))
            co_return;
    }
}

// A summary under way, or a transcript still on its way to its own, counts
// as asked: one wish, one request.
QCoro::Task<> RecordingWork::generateSummaryIfMissing()
{
    if (isSummaryUnderWay() || m_run || !m_chatRoomService || !m_chatRoomService->chatRoom())
        co_return;
    QPointer<RecordingWork> self(this);
    if (!isSummary(m_chatRoomService->chatRoom()->summary)) {
        const std::optional<Message> transcript = transcriptMessage();
        // A transcript with gaps gets its summary once it is whole.
        if (!transcript || transcript->messageText.isEmpty() || TranscriptGaps::hasGaps(transcript->messageText))
            co_return;
        auto summarising =
            summarise(transcript->messageText, summaryCheckWait, QStringLiteral("Error updating summary: "));
        co_await std::move(summarising);
        if (!self)
            co_return;
    }
    // Reached with an older summary as well as after a fresh request. If that request brought
    // none, the room still has no summary and the title step returns at once.
    auto naming = generateTitleIfMissing();
    co_await std::move(naming);
}

QCoro::Task<> RecordingWork::generateTitleIfMissing()
{
    if (m_isAskingTitle || !m_chatRoomService || !m_chatRoomService->chatRoom())
        co_return;
    // A copy, because the service's room may be replaced while the title is awaited.
    const ChatRoom room = *m_chatRoomService->chatRoom();
    // The title is made from the summary, so without one there is nothing to ask. A title of
    // blanks counts as missing.
    if (!isSummary(room.summary) || (room.chatTitle && !room.chatTitle->trimmed().isEmpty()))
        co_return;
    QPointer<RecordingWork> self(this);
    // Set before the first co_await, so a second call arriving during the request returns at the
    // top.
    m_isAskingTitle = true;
    // A title request is counted like a summary run, so one busy flag covers both, and the empty
    // text clears the last failure.
    countSummaryRun(true, QString());
    QString failure;
    try {
        const TitleGenerationService titles(providerSettings());
        auto naming = titles.generateTitle(m_services.store, room, *room.summary);
        co_await std::move(naming);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error generating title: ") + FailureReport::printed(error));
        failure = tr("No title came: %1").arg(FailureReport::screenText(error));
    }
    if (!self)
        co_return;
    // Cleared before the count goes down, because countSummaryRun ends in
    // askAgainAfterSettingsChange, and a title asked for from there would be turned away while the
    // flag stood.
    m_isAskingTitle = false;
    countSummaryRun(false, failure);
}

// Made outside a coroutine: GCC 12 may lose the captures of a lambda
// written inside one.
std::shared_ptr<SummaryRun> RecordingWork::newSummaryRun()
{
    // The callback may be called after the work is gone; the QPointer then makes it do nothing.
    QPointer<RecordingWork> self(this);
    return std::make_shared<SummaryRun>(m_summaryService, m_chatRoomService,
                                        [self](bool running, const QString &failure) {
                                            if (self)
                                                self->countSummaryRun(running, failure);
                                        });
}

void RecordingWork::countSummaryRun(bool running, const QString &failure)
{
    // Runs may overlap: a title asked for during a summary takes the count from 1 to 2, and the
    // first to end leaves 1, still busy. The floor at 0 keeps an unmatched end from leaving -1,
    // after which the next start would reach only 0 and look idle.
    m_summaryRuns = std::max(0, m_summaryRuns + (running ? 1 : -1));
    assign(m_summaryFailure, failure, &RecordingWork::summaryFailureChanged);
    setIsGeneratingSummaryAndTitle(m_summaryRuns > 0);
    // Last, so a run it starts publishes after this one's end.
    askAgainAfterSettingsChange();
}

QCoro::Task<std::optional<QString>> RecordingWork::summarise(QString transcript, std::chrono::milliseconds wait,
                                                             QString failurePrefix)
{
    QPointer<RecordingWork> self(this);
    auto summarising = newSummaryRun()->run(TranscriptGaps::forModel(transcript), wait, failurePrefix);
    const std::optional<QString> summary = co_await std::move(summarising);
    // Without a summary the recording keeps the one it had. The result is returned even when the
    // work is gone, so a caller must check its own pointer before touching members.
    if (self && summary && self->m_remoteRecording) {
        RemoteRecording summarised = *self->m_remoteRecording;
        summarised.summary = *summary;
        self->setRemoteRecording(summarised);
    }
    co_return summary;
}

} // namespace quorvel
