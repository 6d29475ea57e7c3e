// Analyses and action items (each an AnalysisRun), and resampling of the
// recording.

#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"
#include "models/StorePaths.h"
#include "models/TranscriptionSettings.h"
#include "platform/store/DocumentStore.h"
#include "services/RecordingManager.h"
#include "services/UserService.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"
#include "transcription/TranscriptGaps.h"

#include "ai/AIMessageService.h"
#include "ai/ActionItemRecords.h"
#include "ai/ModelPreferenceManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "services/AudioResamplingService.h"
#include "services/ChatRoomService.h"
#include "services/MessageAuthor.h"
#include "services/RecordingInfoUpdates.h"
#include "services/ResamplingError.h"
#include "services/UserService.h"

#include <QDir>
#include <QFile>

#include <qcorosignal.h>

namespace quorvel {

// Made outside a coroutine: GCC 12 may lose the captures of a lambda
// written inside one.
std::shared_ptr<AnalysisRun> RecordingWork::newAnalysisRun()
{
    ActionItemRecords::Origin items;
    if (m_recording) {
        items.recordingId = m_recording->id;
        items.recordingTitle = m_recording->chatTitle.value_or(m_recording->fileName);
    } else if (m_remoteRecording) {
        items.recordingId = m_remoteRecording->id;
        items.recordingTitle = m_remoteRecording->chatTitle.value_or(m_remoteRecording->fileName);
    }
    items.createdBy = accountUid();
    QPointer<RecordingWork> self(this);
    return std::make_shared<AnalysisRun>(m_services.modelPreferences, m_services.store, m_services.users.authClient(),
                                         m_messageService, m_chatRoomService, items, [self](bool running) {
                                             if (!self)
                                                 return;
                                             if (running)
                                                 self->beginLoading();
                                             else
                                                 self->endLoading();
                                         });
}

QCoro::Task<std::optional<QString>> RecordingWork::generateAnalysis(AnalysisType type, QString transcript,
                                                                    QList<QImage> images)
{
    return newAnalysisRun()->analyse(type, TranscriptGaps::forModel(transcript), std::move(images));
}

QCoro::Task<std::optional<QString>> RecordingWork::askQuestion(QString question, QString context, QList<QImage> images,
                                                               AnalysisType answerType)
{
    return newAnalysisRun()->ask(std::move(question), TranscriptGaps::forModel(context), std::move(images), answerType);
}

// An extraction under way counts as asked: a second press sends nothing.
QCoro::Task<std::optional<QString>> RecordingWork::runActionItemsAnalysis(QString text, QList<QImage> images)
{
    if (m_isExtractingActionItems)
        co_return std::nullopt;
    QPointer<RecordingWork> self(this);
    m_isExtractingActionItems = true;
    assign(m_actionItemsFailure, QString(), &RecordingWork::actionItemsFailureChanged);
    auto extracting = newAnalysisRun()->extractActionItems(TranscriptGaps::forModel(text), std::move(images));
    std::optional<QString> failure = co_await std::move(extracting);
    if (!self)
        co_return failure;
    m_isExtractingActionItems = false;
    assign(m_actionItemsFailure, failure.value_or(QString()), &RecordingWork::actionItemsFailureChanged);
    co_return failure;
}

namespace {

bool generatesActionItems()
{
    return Environment::current().preferences().boolValue(
               QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey))
        != false;
}

} // namespace

QCoro::Task<> RecordingWork::completeActionItemsAfterBinding()
{
    const QString uid = accountUid();
    // A document's import asks for no action items: none are missing.
    if (m_isDocument || !generatesActionItems() || uid.isEmpty() || !m_chatRoomService
        || !m_chatRoomService->chatRoom())
        co_return;
    QPointer<RecordingWork> self(this);
    const QString chatId = m_chatRoomService->chatId();
    const QStringList participantIds = m_chatRoomService->chatRoom()->participantIds;
    // The copies as stored: the published list may not hold them yet.
    const store::Query copies(StorePaths::messages(uid, chatId));
    std::optional<Message> transcript;
    try {
        // A reply the user deleted, or items switched on after the
        // transcript, must not bring a second set of items.
        auto checking = transcriptWasFollowedUp(uid, chatId);
        const bool followedUp = co_await std::move(checking);
        if (followedUp || !self)
            co_return;
        auto reading = m_services.store.getDocuments(copies);
        const store::QuerySnapshot snapshot = co_await std::move(reading);
        for (const store::DocumentSnapshot &document : snapshot.documents()) {
            const std::optional<Message> message = Message::decodeOrLog(document.data(), document.id());
            if (!message || !message->isAI)
                continue;
            // A reply, or the error card of a request, says they were asked for.
            if (message->analysisType == AnalysisType::actionItems)
                co_return;
            if (message->analysisType == AnalysisType::transcription && !transcript)
                transcript = message;
        }
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error checking the action items: ") + error.description());
        co_return;
    }
    // The items are made by whoever stored the transcript, as after a run.
    // A transcript with gaps was never followed up: its items wait until it is whole.
    if (!self || !transcript || MessageAuthor::of(*transcript, participantIds) != uid
        || TranscriptGaps::hasGaps(transcript->messageText))
        co_return;
    auto following = followUpWithActionItems(transcript->messageText);
    co_await std::move(following);
}

QCoro::Task<bool> RecordingWork::transcriptWasFollowedUp(QString uid, QString chatId)
{
    auto reading = m_services.store.getDocument(StorePaths::followedTranscript(uid, chatId));
    const store::DocumentSnapshot note = co_await std::move(reading);
    co_return note.exists();
}

// The note is written once the items are stored (or not asked for): a stop
// before then makes them at the next opening, and the reply the extraction
// left in the room keeps that from making them twice.
QCoro::Task<> RecordingWork::followUpWithActionItems(QString transcript)
{
    QPointer<RecordingWork> self(this);
    const QString uid = accountUid();
    const QString chatId = m_chatRoomService ? m_chatRoomService->chatId() : QString();
    auto extracting = generateActionItemsIfEnabled(transcript);
    co_await std::move(extracting);
    if (!self || uid.isEmpty() || chatId.isEmpty())
        co_return;
    try {
        auto noting = m_services.store.setDocument(
            StorePaths::followedTranscript(uid, chatId),
            {{QStringLiteral("chatId"), chatId}, {QStringLiteral("followedAt"), store::Timestamp::deviceNow()}});
        co_await std::move(noting);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error noting the transcript's follow-up: ") + error.description());
    }
}

QCoro::Task<> RecordingWork::generateActionItemsIfEnabled(QString transcript)
{
    if (!generatesActionItems())
        co_return;
    if (transcript.isEmpty() || firstRoomMessage(AnalysisType::actionItems))
        co_return;
    auto running = runActionItemsAnalysis(transcript, {});
    co_await std::move(running);
}

QCoro::Task<> RecordingWork::resampleAudio()
{
    if (m_isResampling) {
        auto joining = joinResampling();
        co_await std::move(joining);
        co_return;
    }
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
    m_resamplingFailure = failure;
    setIsResampling(false);
    if (failure) {
        ConsoleLog::write(QStringLiteral("Resampling failed: ") + failure->description());
        setResamplingError(failure->description());
        throw *failure;
    }
}

// A second request ("Reduce file size" pressed again while the first
// re-encoding runs) ends when the run under way ends, with its outcome:
// reporting it done at once would send the user back to a transcription
// of the file that is still too large.
QCoro::Task<> RecordingWork::joinResampling()
{
    QPointer<RecordingWork> self(this);
    while (self && m_isResampling)
        co_await qCoro(this, &RecordingWork::isResamplingChanged);
    if (self && m_resamplingFailure)
        throw *m_resamplingFailure;
}

} // namespace quorvel
