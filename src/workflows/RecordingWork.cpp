/*
 * Keeps the observable state of one recording and the values derived from it. The constructor
 * seeds that state from the source and makes two message services, one for the chat and one for
 * summaries. Setters store through assign(), and those that feed the title or the busy flag then
 * recompute it with refreshTitle() or updateBusy(). Saved provider settings take another path: a
 * notification reloads them, hands them to the message services and may start a new request for a
 * missing summary.
 */
#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"
#include "models/TranscriptionSettings.h"
#include "platform/store/DocumentStore.h"
#include "services/RecordingManager.h"
#include "services/UserService.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"
#include "workflows/ModelOfSetUpService.h"
#include "workflows/TranscriptionRun.h"

#include "ai/AIMessageService.h"
#include "ai/ReplyOutbox.h"
#include "models/AnalysisType.h"
#include "models/NotificationNames.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/NotificationCenter.h"
#include "platform/system/Preferences.h"
#include "services/AccountSession.h"
#include "services/ChatRoomService.h"
#include "transcription/ModelCoordinator.h"

#include <algorithm>
#include <utility>

#include <QVariantMap>

namespace quorvel {

RecordingWork::RecordingWork(const RecordingSource &source, WorkflowServices services, RecordingInfoUpdates *recordings,
                             QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_recordings(recordings)
    , m_isDocument(source.isDocument())
{
    const QString id = m_instanceId.toString(QUuid::WithoutBraces);
    ConsoleLog::write(QStringLiteral("ViewModel initialized with ID: ") + id + QStringLiteral(", source: ")
                      + source.description());
    switch (source.kind()) {
    case RecordingSource::Kind::document:
        ConsoleLog::write(QStringLiteral("Document with ID: ") + id);
        break;
    case RecordingSource::Kind::remote:
        ConsoleLog::write(QStringLiteral("Remote recording with ID: ") + id);
        m_remoteRecording = *source.asRemote();
        break;
    case RecordingSource::Kind::local:
        ConsoleLog::write(QStringLiteral("Local recording with filename: ") + source.asLocal()->fileName
                          + QStringLiteral(", ID: ") + id);
        m_recording = *source.asLocal();
        break;
    }
    refreshTitle();
    // Both services are made as direct children of this object: applyProviderSettings() finds them
    // that way, and Qt deletes them with the work.
    m_messageService =
        new AIMessageService(m_services.modelPreferences, m_services.store, std::nullopt, providerSettings(), this);
    m_summaryService =
        new AIMessageService(m_services.modelPreferences, m_services.store, std::nullopt, providerSettings(), this);
    m_summaryService->setStoresErrorReplies(false);
    followFirstMessageService();
    m_services.notifications.addObserver(NotificationNames::providerSettingsChanged, this,
                                         [this](const QVariantMap &) { applyProviderSettings(); });
}

ProviderSettings RecordingWork::providerSettings() const
{
    return ProviderSettings::load(m_services.secrets);
}

// Keys and addresses entered in the settings reach the next request at once,
// and a summary or title that is missing, most often because a key was, is
// asked for again: the user who just set the service up is looking at the
// recording that lacks it. The last settings saved always win: a save while
// a summary run is under way (one that may have used the earlier settings)
// asks again when that run ends.
void RecordingWork::applyProviderSettings()
{
    const ProviderSettings settings = providerSettings();
    // The settings were read once above, so the services found here share one snapshot. The search
    // covers direct children only: a message service parented elsewhere would keep its earlier
    // keys.
    for (AIMessageService *service : findChildren<AIMessageService *>(Qt::FindDirectChildrenOnly))
        service->setProviderSettings(settings);
    // Set before the call below, which clears it when no summary is under way and otherwise leaves
    // it set for a call made after the run has ended.
    m_askAgainAfterSummaryRun = true;
    askAgainAfterSettingsChange();
    emit providerSettingsApplied();
}

std::optional<AIModelInfo> RecordingWork::modelOfSetUpService() const
{
    // The qualifier is needed: the unqualified name would find this member function, not the free
    // one. Settings are loaded anew at each call, so the offer matches the keys stored now.
    return quorvel::modelOfSetUpService(m_services.modelPreferences.selectedModelId(), providerSettings());
}

void RecordingWork::askAgainAfterSettingsChange()
{
    // The order of the two tests matters. While a summary is under way the exchange is not
    // evaluated, so the request stays pending; otherwise the flag is read and cleared in one step.
    // Two saves during one run therefore lead to one new request, not two.
    if (isSummaryUnderWay() || !std::exchange(m_askAgainAfterSummaryRun, false))
        return;
    detached(generateSummaryIfMissing(), QStringLiteral("Asking again for a missing summary"));
}

bool RecordingWork::isSummaryUnderWay() const
{
    return m_summaryRuns > 0 || m_isSummarisingTranscript;
}

// A run still under way stops with its work (its session ended).
RecordingWork::~RecordingWork()
{
    if (m_run)
        m_run->cancel();
}

ModelCoordinator &RecordingWork::modelCoordinator() const
{
    return m_services.modelCoordinator;
}

void RecordingWork::setSession(AccountSession *session)
{
    m_session = session;
}

void RecordingWork::setReplyOutbox(ReplyOutbox *outbox)
{
    m_replyOutbox = outbox;
    // Only the chat's service is given the outbox here; the summary service is not.
    if (m_messageService)
        m_messageService->setReplyOutbox(outbox);
}

QString RecordingWork::accountUid() const
{
    // The session is held in a QPointer, so one that has been deleted reads as null and gives an
    // empty uid.
    return m_session ? m_session->uid() : QString();
}

// The list follows the first message service only: the service of a bound
// room replaces it, but its replies reach the window through the room.
void RecordingWork::followFirstMessageService()
{
    AIMessageService *first = m_messageService;
    // Captures `first` rather than reading the member, which may name another service by the time
    // the signal arrives. The connection ends when either object is deleted.
    connect(first, &AIMessageService::messagesChanged, this, [this, first] {
        assign(m_finalAnalysisMessages, first->messages(), &RecordingWork::finalAnalysisMessagesChanged);
    });
}

double RecordingWork::compressionCheckWindow() const
{
    // The window is 60 when the preferences give no value for the key.
    return Environment::current()
        .preferences()
        .doubleValue(QString::fromLatin1(compressionCheckWindowKey))
        .value_or(60);
}

void RecordingWork::setPersistsChatIdLocally(bool persists)
{
    assign(m_persistsChatIdLocally, persists, &RecordingWork::persistsChatIdLocallyChanged);
}

void RecordingWork::setRecording(std::optional<Recording> recording)
{
    // The signal goes out before the title is refreshed, so a directly connected slot still reads
    // the earlier title; titleChanged follows if it differs.
    assign(m_recording, std::move(recording), &RecordingWork::recordingChanged);
    refreshTitle();
}

void RecordingWork::setRemoteRecording(std::optional<RemoteRecording> value)
{
    assign(m_remoteRecording, std::move(value), &RecordingWork::remoteRecordingChanged);
    refreshTitle();
}

void RecordingWork::refreshTitle()
{
    QString title;
    // The local recording wins when both are present. A chat title that is set is used even if it
    // is empty; only an unset one falls back to the file name. With neither recording the title
    // becomes empty.
    if (m_recording)
        title = m_recording->chatTitle.value_or(m_recording->fileName);
    else if (m_remoteRecording)
        title = m_remoteRecording->chatTitle.value_or(m_remoteRecording->fileName);
    assign(m_title, title, &RecordingWork::titleChanged);
}

QString RecordingWork::title() const
{
    return m_title;
}

QString RecordingWork::summary() const
{
    return m_remoteRecording ? m_remoteRecording->summary.value_or(QString()) : QString();
}

QVariantList RecordingWork::finalAnalysisMessageList() const
{
    QVariantList list;
    for (const Message &message : m_finalAnalysisMessages) {
        list.append(QVariantMap{
            {QStringLiteral("id"), message.id},
            {QStringLiteral("text"), message.messageText},
            {QStringLiteral("analysisType"), message.analysisType ? rawValue(*message.analysisType) : QString()}});
    }
    return list;
}

void RecordingWork::setIsTranscribing(bool value)
{
    assign(m_isTranscribing, value, &RecordingWork::isTranscribingChanged);
}

void RecordingWork::setCurrentText(const QString &value)
{
    assign(m_currentText, value, &RecordingWork::currentTextChanged);
}

void RecordingWork::setCurrentChunks(std::map<qint64, ChunkProgress> value)
{
    assign(m_currentChunks, std::move(value), &RecordingWork::currentChunksChanged);
}

void RecordingWork::setCurrentDecodingLoops(qint64 value)
{
    assign(m_currentDecodingLoops, value, &RecordingWork::currentDecodingLoopsChanged);
}

void RecordingWork::setIsTranscriptionCancelled(bool value)
{
    assign(m_isTranscriptionCancelled, value, &RecordingWork::isTranscriptionCancelledChanged);
}

void RecordingWork::setTranscriptionProgress(double value)
{
    assign(m_transcriptionProgress, value, &RecordingWork::transcriptionProgressChanged);
}

void RecordingWork::setCurrentTranscriptionStep(const QString &value)
{
    assign(m_currentTranscriptionStep, value, &RecordingWork::currentTranscriptionStepChanged);
}

void RecordingWork::setCurrentChunk(qint64 value)
{
    assign(m_currentChunk, value, &RecordingWork::currentChunkChanged);
}

void RecordingWork::setAudioURL(const QUrl &value)
{
    // Passing no file also lets go of the one held for the previous URL.
    setAudio(value, nullptr);
}

void RecordingWork::setAudio(const QUrl &url, std::shared_ptr<const HeldFile> file)
{
    // Replaced before the URL is assigned, so that a slot on audioURLChanged finds the file that
    // belongs to the new URL. With an unchanged URL the file is still swapped, but no signal tells
    // of it.
    m_audioFile = std::move(file);
    assign(m_audioURL, url, &RecordingWork::audioURLChanged);
}

void RecordingWork::setLoading(bool value)
{
    assign(m_loading, value, &RecordingWork::loadingChanged);
    updateBusy();
}

void RecordingWork::updateBusy()
{
    // The flag is computed from stored state, not tracked, so whatever changes one of these inputs
    // must call updateBusy() afterwards. That holds for m_run too: starting or ending a run shows
    // in `busy` only at the next call.
    assign(m_busy,
           m_run || m_loading || m_isGeneratingSummaryAndTitle || m_isFollowingTranscript || m_isResampling
               || m_unsavedTranscript.has_value(),
           &RecordingWork::busyChanged);
}

void RecordingWork::setIsFollowingTranscript(bool value)
{
    // This flag has no signal of its own; observers see it only through `busy`, when that changes.
    m_isFollowingTranscript = value;
    updateBusy();
}

void RecordingWork::setUnsavedTranscript(std::optional<QString> transcript)
{
    assign(m_unsavedTranscript, std::move(transcript), &RecordingWork::unsavedTranscriptChanged);
    updateBusy();
}

QStringList RecordingWork::runningWork() const
{
    // The conditions below are the same six that updateBusy() combines, two of them sharing the
    // summary line. Keep both in step: a condition added to one alone would give busy work with no
    // description, or the reverse.
    QStringList running;
    const QString quoted = QStringLiteral("“%1”").arg(m_title);
    if (m_run)
        running.append(tr("Transcribing %1").arg(quoted));
    if (m_isGeneratingSummaryAndTitle || m_isFollowingTranscript)
        running.append(tr("Writing the summary of %1").arg(quoted));
    if (m_unsavedTranscript)
        running.append(tr("The transcript of %1, not saved yet").arg(quoted));
    if (m_loading)
        running.append(tr("Waiting for the AI's answer about %1").arg(quoted));
    if (m_isResampling)
        running.append(tr("Compressing the audio of %1").arg(quoted));
    return running;
}

void RecordingWork::beginLoading()
{
    // Counts overlapping requests: two begins make 2, the first end leaves 1 and `loading` stays
    // up, the second reaches 0 and drops it.
    ++m_loadingRuns;
    setLoading(true);
}

void RecordingWork::endLoading()
{
    // Held at zero so that a surplus end does no lasting harm. At -1, the next begin would reach 0
    // and its end -1 again, never the 0 that turns loading off.
    m_loadingRuns = std::max(0, m_loadingRuns - 1);
    if (m_loadingRuns == 0)
        setLoading(false);
}

void RecordingWork::setIsResampling(bool value)
{
    assign(m_isResampling, value, &RecordingWork::isResamplingChanged);
    updateBusy();
}

void RecordingWork::setResamplingError(const QString &value)
{
    assign(m_resamplingError, value, &RecordingWork::resamplingErrorChanged);
}

void RecordingWork::setLoadError(bool value)
{
    assign(m_loadError, value, &RecordingWork::loadErrorChanged);
}

void RecordingWork::setIsProcessingChunks(bool value)
{
    assign(m_isProcessingChunks, value, &RecordingWork::isProcessingChunksChanged);
}

void RecordingWork::setCurrentChunkProgress(double value)
{
    assign(m_currentChunkProgress, value, &RecordingWork::currentChunkProgressChanged);
}

void RecordingWork::setTotalChunks(qint64 value)
{
    assign(m_totalChunks, value, &RecordingWork::totalChunksChanged);
}

void RecordingWork::setCurrentChunkIndex(qint64 value)
{
    assign(m_currentChunkIndex, value, &RecordingWork::currentChunkIndexChanged);
}

void RecordingWork::setIsGeneratingSummaryAndTitle(bool value)
{
    assign(m_isGeneratingSummaryAndTitle, value, &RecordingWork::isGeneratingSummaryAndTitleChanged);
    updateBusy();
}

void RecordingWork::setShowFileTooLargeAlert(bool value)
{
    assign(m_showFileTooLargeAlert, value, &RecordingWork::showFileTooLargeAlertChanged);
}

void RecordingWork::setHasTranscription(std::optional<bool> value)
{
    assign(m_hasTranscription, value, &RecordingWork::hasTranscriptionChanged);
}

QVariant RecordingWork::hasTranscriptionValue() const
{
    // An unknown state gives an invalid QVariant, which keeps it distinct from a known false.
    return m_hasTranscription ? QVariant(*m_hasTranscription) : QVariant();
}

QObject *RecordingWork::chatRoomServiceObject() const
{
    return m_chatRoomService.data();
}

QObject *RecordingWork::messageServiceObject() const
{
    return m_messageService.data();
}

void RecordingWork::setTranscriptionText(std::optional<QString> value)
{
    assign(m_transcriptionText, std::move(value), &RecordingWork::transcriptionTextChanged);
}

QVariant RecordingWork::transcriptionTextValue() const
{
    return m_transcriptionText ? QVariant(*m_transcriptionText) : QVariant();
}

void RecordingWork::resetTransientState()
{
    // Clearing goes through assign() and the setters, so bound views are told; calling this on
    // state already cleared emits nothing.
    assign(m_finalAnalysisMessages, QList<Message>(), &RecordingWork::finalAnalysisMessagesChanged);
    setCurrentChunkProgress(0);
    setTranscriptionProgress(0);
}

void RecordingWork::releaseMemory()
{
    // A run in progress is still publishing its text and progress here, so nothing is dropped
    // until it has finished. The transcript itself is not among what is released.
    if (m_isTranscribing || m_isProcessingChunks)
        return;
    setAudioURL(QUrl());
    setCurrentText(QString());
    resetTransientState();
}

void RecordingWork::reportTranscriptionFailure(const QString &description)
{
    // The run's flag drops before the failure text is set, so a slot on the step's signal already
    // sees transcription as stopped.
    setIsTranscribing(false);
    setCurrentTranscriptionStep(TranscriptionRun::failureStep(description));
}

} // namespace quorvel

#include "moc_RecordingWork.cpp"
