// Analyses, action items and resampling of the recording.

#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"
#include "models/TranscriptionSettings.h"
#include "platform/store/DocumentStore.h"
#include "services/RecordingManager.h"
#include "services/UserService.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"

#include "ai/AIMessageService.h"
#include "ai/ActionItemRecords.h"
#include "ai/ActionItemReplyReader.h"
#include "ai/AnalysisPrompts.h"
#include "ai/ModelPreferenceManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "services/ActionItemService.h"
#include "services/AudioResamplingService.h"
#include "services/ChatRoomService.h"
#include "services/RecordingInfoUpdates.h"
#include "services/ResamplingError.h"
#include "services/UserService.h"

#include <QDir>
#include <QFile>

namespace quorvel {

QCoro::Task<> RecordingWork::generateAnalysis(AnalysisType type, QString transcript, QList<QImage> images)
{
    QPointer<RecordingWork> self(this);
    beginLoading();
    const QString prompt = AnalysisPrompts::prompt(rawValue(type)).value_or(QString());
    // No chosen model: the message service's own default.
    std::optional<QString> modelId;
    if (const std::optional<AIModelInfo> selected = m_services.modelPreferences.selectedModelInfo())
        modelId = selected->id;
    QPointer<AIMessageService> service = m_messageService;
    auto sending = service->sendMessage(prompt, transcript, QString(), modelId, std::move(images), type);
    co_await std::move(sending);
    auto waiting = Environment::current().clock().sleep(analysisWait);
    co_await std::move(waiting);
    if (self)
        self->endLoading();
}

QCoro::Task<std::optional<QString>> RecordingWork::askQuestion(QString question, QString context, QList<QImage> images)
{
    QPointer<RecordingWork> self(this);
    beginLoading();
    QPointer<AIMessageService> service = m_messageService;
    auto sending =
        service->sendMessage(question, context, QString(), std::nullopt, std::move(images), AnalysisType::defaultType);
    std::optional<QString> failure = co_await std::move(sending);
    if (self)
        self->endLoading();
    co_return failure;
}

QStringList RecordingWork::roomMessageIds(AnalysisType type) const
{
    QStringList ids;
    if (m_chatRoomService) {
        for (const Message &message : m_chatRoomService->messages()) {
            if (message.analysisType == type)
                ids.append(message.id);
        }
    }
    return ids;
}

QCoro::Task<> RecordingWork::generateActionItemsIfEnabled(QString transcript)
{
    if (Environment::current().preferences().boolValue(QString::fromLatin1(autoGenerateActionItemsKey)) == false)
        co_return;
    if (transcript.isEmpty() || firstRoomMessage(AnalysisType::actionItems))
        co_return;
    auto running = runActionItemsAnalysis(transcript, {});
    co_await std::move(running);
}

// The reply of this run is the AI's "Action Items" message that was not in
// the room when the run began; an older one is never extracted again.
QCoro::Task<std::optional<Message>> RecordingWork::awaitNewActionItemsReply(QStringList earlier)
{
    QPointer<RecordingWork> self(this);
    Clock &clock = Environment::current().clock();
    const Clock::TimePoint deadline = clock.now() + actionItemsReplyTimeout;
    std::optional<Message> reply;
    while (self && !reply) {
        const QString ai = User::aiAssistant().uid.value();
        if (m_chatRoomService) {
            for (const Message &message : m_chatRoomService->messages()) {
                if (message.analysisType == AnalysisType::actionItems && message.fromId == ai
                    && !earlier.contains(message.id)) {
                    reply = message;
                    break;
                }
            }
        }
        if (reply || clock.now() >= deadline)
            break;
        auto waiting = clock.sleep(actionItemsReplyPoll);
        co_await std::move(waiting);
    }
    co_return reply;
}

QCoro::Task<bool> RecordingWork::runActionItemsAnalysis(QString text, QList<QImage> images)
{
    QPointer<RecordingWork> self(this);
    beginLoading();
    const QStringList earlier = roomMessageIds(AnalysisType::actionItems);
    auto analysing = generateAnalysis(AnalysisType::actionItems, text, std::move(images));
    co_await std::move(analysing);
    if (!self)
        co_return false;
    auto awaiting = awaitNewActionItemsReply(earlier);
    const std::optional<Message> reply = co_await std::move(awaiting);
    if (!self)
        co_return false;
    bool saved = false;
    if (reply) {
        auto extracting = extractActionItems(reply->messageText, reply->id);
        saved = co_await std::move(extracting);
    } else {
        ConsoleLog::write(QStringLiteral("ActionItems: No action items reply arrived in the chat room"));
    }
    if (self)
        self->endLoading();
    co_return saved;
}

QCoro::Task<bool> RecordingWork::extractActionItems(QString reply, std::optional<QString> sourceMessageId)
{
    if (!m_chatRoomService || m_chatRoomService->chatId().isEmpty()) {
        ConsoleLog::write(QStringLiteral("ActionItems: No chat ID available"));
        co_return false;
    }
    const std::optional<QList<ExtractedActionItem>> extracted = ActionItemReplyReader::read(reply);
    if (!extracted) {
        ConsoleLog::write(QStringLiteral("ActionItems: Failed to parse JSON"));
        co_return false;
    }
    if (extracted->isEmpty()) {
        ConsoleLog::write(QStringLiteral("ActionItems: No action items found in response"));
        co_return false;
    }
    ActionItemRecords::Origin origin;
    origin.chatId = m_chatRoomService->chatId();
    if (m_recording) {
        origin.recordingId = m_recording->id;
        origin.recordingTitle = m_recording->chatTitle.value_or(m_recording->fileName);
    } else if (m_remoteRecording) {
        origin.recordingId = m_remoteRecording->id;
        origin.recordingTitle = m_remoteRecording->chatTitle.value_or(m_remoteRecording->fileName);
    } else {
        origin.recordingId = origin.chatId;
    }
    origin.createdBy = accountUid();
    if (sourceMessageId)
        origin.sourceMessageId = *sourceMessageId;
    else if (const std::optional<Message> source = firstRoomMessage(AnalysisType::actionItems))
        origin.sourceMessageId = source->id;
    origin.sharedWith = ActionItemRecords::sharedWith(m_chatRoomService->chatRoom(), origin.createdBy);
    const QList<ActionItem> items = ActionItemRecords::build(*extracted, origin, DueDateParser::current(),
                                                             Environment::current().clock().nowDateTime());
    bool saved = false;
    try {
        auto saving = ActionItemService::saveActionItems(m_services.store, m_services.users.authClient(), items);
        co_await std::move(saving);
        saved = true;
        ConsoleLog::write(QStringLiteral("ActionItems: Successfully stored %1 action items").arg(items.size()));
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("ActionItems: Error storing action items: ") + error.description());
    }
    co_return saved;
}

QCoro::Task<> RecordingWork::resampleAudio()
{
    if (m_isResampling)
        co_return;
    const QString path = m_recording ? QDir(Environment::current().paths().documentsFolder())
                                           .filePath(QStringLiteral("Recordings/") + m_recording->fileName)
                                     : QString();
    if (path.isEmpty() || !QFile::exists(path) || !m_recordings) {
        const AppError missing = ResamplingError::failedToCreateAsset();
        setResamplingError(missing.description());
        throw missing;
    }
    QPointer<RecordingWork> self(this);
    setResamplingError(QString());
    setIsResampling(true);
    RecordingInfoUpdates *recordings = m_recordings;
    std::optional<AppError> failure;
    try {
        auto resampling = AudioResamplingService::resampleAudio(path, resamplingRate);
        const QString resampledPath = co_await std::move(resampling);
        if (!self)
            co_return;
        auto replacing = recordings->replaceRecordingFile(*m_recording, resampledPath);
        co_await std::move(replacing);
        QFile::remove(resampledPath);
    } catch (const AppError &error) {
        failure = error;
    }
    if (!self)
        co_return;
    setIsResampling(false);
    if (failure) {
        ConsoleLog::write(QStringLiteral("Resampling failed: ") + failure->description());
        setResamplingError(failure->description());
        throw *failure;
    }
}

} // namespace quorvel
