/*
 * Holds the state shown for one recording: its source, its title, transcription and resampling
 * progress, and the analysis messages. The setters for flags, texts and progress pass the field,
 * the new value and its change signal to assign, so that is the way to change a bound value. The
 * title is derived, not set: it is worked out again after either the local or the remote recording
 * is replaced. Two message services are created here, and the message list follows the first of
 * them. The methods at the end combine setters to clear state or report a failure.
 */
#include "RecordingDetailViewModel.h"

#include "AppServices.h"

#include "ai/AIMessageService.h"
#include "models/AnalysisType.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "services/AccountSession.h"
#include "services/ChatRoomService.h"
#include "transcription/ModelCoordinator.h"

#include <algorithm>

#include <QVariantMap>

namespace quorvel {

RecordingDetailViewModel::RecordingDetailViewModel(const RecordingSource &source, AppServices &services,
                                                   RecordingInfoUpdates *recordings, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_recordings(recordings)
{
    // The ID in these log lines comes from m_instanceId, not from the recording's own id. To tell
    // which recording is meant, read the source description or, for a local one, the file name.
    const QString id = m_instanceId.toString(QUuid::WithoutBraces);
    ConsoleLog::write(QStringLiteral("ViewModel initialized with ID: ") + id + QStringLiteral(", source: ")
                      + source.description());
    // Members are written directly here because nothing can be connected to the signals during
    // construction. A document fills neither m_recording nor m_remoteRecording, so its title and
    // summary() come out empty.
    switch (source.kind()) {
    case RecordingSource::Kind::document:
        ConsoleLog::write(QStringLiteral("Document with ID: ") + id);
        break;
    case RecordingSource::Kind::remote:
        ConsoleLog::write(QStringLiteral("Remote recording with ID: ") + id);
        // Dereferencing asRemote() relies on kind() and the stored value agreeing; the local case
        // below relies on the same for asLocal().
        m_remoteRecording = *source.asRemote();
        break;
    case RecordingSource::Kind::local:
        ConsoleLog::write(QStringLiteral("Local recording with filename: ") + source.asLocal()->fileName
                          + QStringLiteral(", ID: ") + id);
        m_recording = *source.asLocal();
        break;
    }
    // Must follow the switch, since the title is read from the recording fields the switch fills.
    refreshTitle();
    m_messageService = new AIMessageService(services.modelPreferences(), std::nullopt, ProviderSettings::load(), this);
    m_summaryService = new AIMessageService(services.modelPreferences(), std::nullopt, ProviderSettings::load(), this);
    // Only the summary service has the storing of error replies turned off; the message service
    // keeps its default.
    m_summaryService->setStoresErrorReplies(false);
    // Must come after m_messageService is assigned, because the method connects to whatever
    // service that field holds at this moment.
    followFirstMessageService();
}

RecordingDetailViewModel::~RecordingDetailViewModel() = default;

ModelCoordinator &RecordingDetailViewModel::modelCoordinator() const
{
    return m_services.modelCoordinator();
}

// No signal is raised, so whoever depends on accountUid() has to ask for it again after the
// session changes.
void RecordingDetailViewModel::setSession(AccountSession *session)
{
    m_session = session;
}

QString RecordingDetailViewModel::accountUid() const
{
    return m_session ? m_session->uid() : QString();
}

// The list follows the first message service only: the service of a bound
// room replaces it, but its replies reach the window through the room.
void RecordingDetailViewModel::followFirstMessageService()
{
    // The service is kept in a local pointer that the lambda captures. Reading m_messageService
    // inside the lambda instead would switch to the room's service once that replaces the first
    // one.
    AIMessageService *first = m_messageService;
    // The connection ends when either object is destroyed, so the captured pointers are not used
    // after that.
    connect(first, &AIMessageService::messagesChanged, this,
            [this, first] { assign(m_finalAnalysisMessages, first->messages(), &RecordingDetailViewModel::finalAnalysisMessagesChanged); });
}

// Looks the preference up on each call instead of keeping it in a field, and gives 60 when no
// value is found.
double RecordingDetailViewModel::compressionCheckWindow() const
{
    return Environment::current().preferences().doubleValue(QString::fromLatin1(compressionCheckWindowKey)).value_or(60);
}

void RecordingDetailViewModel::setPersistsChatIdLocally(bool persists)
{
    assign(m_persistsChatIdLocally, persists, &RecordingDetailViewModel::persistsChatIdLocallyChanged);
}

void RecordingDetailViewModel::setRecording(std::optional<Recording> recording)
{
    // The title is refreshed after the recording is stored because refreshTitle reads the new
    // value. A slot called directly by recordingChanged therefore still sees the old title;
    // titleChanged comes afterwards.
    assign(m_recording, std::move(recording), &RecordingDetailViewModel::recordingChanged);
    refreshTitle();
}

void RecordingDetailViewModel::setRemoteRecording(std::optional<RemoteRecording> value)
{
    assign(m_remoteRecording, std::move(value), &RecordingDetailViewModel::remoteRecordingChanged);
    refreshTitle();
}

// A local recording wins over a remote one, and within each the chat title wins over the file
// name. With a local "a.m4a" that has no chat title and a remote copy titled "Budget", the title
// is "a.m4a", because the remote copy is not looked at once a local recording is set. With
// neither, the title is empty.
void RecordingDetailViewModel::refreshTitle()
{
    QString title;
    if (m_recording)
        title = m_recording->chatTitle.value_or(m_recording->fileName);
    else if (m_remoteRecording)
        title = m_remoteRecording->chatTitle.value_or(m_remoteRecording->fileName);
    assign(m_title, title, &RecordingDetailViewModel::titleChanged);
}

QString RecordingDetailViewModel::title() const
{
    return m_title;
}

// Only the remote copy carries a summary, so a view model with just a local recording or a
// document returns an empty string.
QString RecordingDetailViewModel::summary() const
{
    return m_remoteRecording ? m_remoteRecording->summary.value_or(QString()) : QString();
}

// Turns the messages into maps that QML can read by key. The list is a snapshot, so it has to be
// read again after finalAnalysisMessagesChanged. A message without an analysis type gets an empty
// string under that key, so the key is present in each map.
QVariantList RecordingDetailViewModel::finalAnalysisMessageList() const
{
    QVariantList list;
    for (const Message &message : m_finalAnalysisMessages) {
        list.append(QVariantMap{{QStringLiteral("id"), message.id},
                                {QStringLiteral("text"), message.messageText},
                                {QStringLiteral("analysisType"),
                                 message.analysisType ? rawValue(*message.analysisType) : QString()}});
    }
    return list;
}

void RecordingDetailViewModel::setIsTranscribing(bool value)
{
    assign(m_isTranscribing, value, &RecordingDetailViewModel::isTranscribingChanged);
}

void RecordingDetailViewModel::setCurrentText(const QString &value)
{
    assign(m_currentText, value, &RecordingDetailViewModel::currentTextChanged);
}

void RecordingDetailViewModel::setCurrentChunks(std::map<qint64, ChunkProgress> value)
{
    assign(m_currentChunks, std::move(value), &RecordingDetailViewModel::currentChunksChanged);
}

void RecordingDetailViewModel::setCurrentDecodingLoops(qint64 value)
{
    assign(m_currentDecodingLoops, value, &RecordingDetailViewModel::currentDecodingLoopsChanged);
}

void RecordingDetailViewModel::setIsTranscriptionCancelled(bool value)
{
    assign(m_isTranscriptionCancelled, value, &RecordingDetailViewModel::isTranscriptionCancelledChanged);
}

void RecordingDetailViewModel::setTranscriptionProgress(double value)
{
    assign(m_transcriptionProgress, value, &RecordingDetailViewModel::transcriptionProgressChanged);
}

void RecordingDetailViewModel::setCurrentTranscriptionStep(const QString &value)
{
    assign(m_currentTranscriptionStep, value, &RecordingDetailViewModel::currentTranscriptionStepChanged);
}

void RecordingDetailViewModel::setCurrentChunk(qint64 value)
{
    assign(m_currentChunk, value, &RecordingDetailViewModel::currentChunkChanged);
}

void RecordingDetailViewModel::setAudioURL(const QUrl &value)
{
    assign(m_audioURL, value, &RecordingDetailViewModel::audioURLChanged);
}

void RecordingDetailViewModel::setLoading(bool value)
{
    assign(m_loading, value, &RecordingDetailViewModel::loadingChanged);
}

// Counts overlapping loads so that the flag stays on until the last one ends. Two calls here raise
// the count to 2; the first endLoading leaves 1 and the flag on, the second reaches 0 and turns it
// off. Calling setLoading directly does not change the count.
void RecordingDetailViewModel::beginLoading()
{
    ++m_loadingRuns;
    setLoading(true);
}

void RecordingDetailViewModel::endLoading()
{
    // The floor at 0 absorbs an endLoading without a matching begin. Without it the count would
    // drop to -1, the next begin would bring it to 0 and its end back to -1, so the test for 0
    // would fail and the loading flag would stay on.
    m_loadingRuns = std::max(0, m_loadingRuns - 1);
    if (m_loadingRuns == 0)
        setLoading(false);
}

void RecordingDetailViewModel::setIsResampling(bool value)
{
    assign(m_isResampling, value, &RecordingDetailViewModel::isResamplingChanged);
}

void RecordingDetailViewModel::setResamplingError(const QString &value)
{
    assign(m_resamplingError, value, &RecordingDetailViewModel::resamplingErrorChanged);
}

void RecordingDetailViewModel::setLoadError(bool value)
{
    assign(m_loadError, value, &RecordingDetailViewModel::loadErrorChanged);
}

void RecordingDetailViewModel::setIsProcessingChunks(bool value)
{
    assign(m_isProcessingChunks, value, &RecordingDetailViewModel::isProcessingChunksChanged);
}

void RecordingDetailViewModel::setCurrentChunkProgress(double value)
{
    assign(m_currentChunkProgress, value, &RecordingDetailViewModel::currentChunkProgressChanged);
}

void RecordingDetailViewModel::setTotalChunks(qint64 value)
{
    assign(m_totalChunks, value, &RecordingDetailViewModel::totalChunksChanged);
}

void RecordingDetailViewModel::setCurrentChunkIndex(qint64 value)
{
    assign(m_currentChunkIndex, value, &RecordingDetailViewModel::currentChunkIndexChanged);
}

void RecordingDetailViewModel::setIsGeneratingSummaryAndTitle(bool value)
{
    assign(m_isGeneratingSummaryAndTitle, value, &RecordingDetailViewModel::isGeneratingSummaryAndTitleChanged);
}

void RecordingDetailViewModel::setShowFileTooLargeAlert(bool value)
{
    assign(m_showFileTooLargeAlert, value, &RecordingDetailViewModel::showFileTooLargeAlertChanged);
}

void RecordingDetailViewModel::setHasTranscription(std::optional<bool> value)
{
    assign(m_hasTranscription, value, &RecordingDetailViewModel::hasTranscriptionChanged);
}

// Keeps three states apart for QML: true, false, and not known yet. The last is an invalid
// QVariant, which QML sees as undefined, so a strict comparison with false does not match it.
QVariant RecordingDetailViewModel::hasTranscriptionValue() const
{
    return m_hasTranscription ? QVariant(*m_hasTranscription) : QVariant();
}

QObject *RecordingDetailViewModel::chatRoomServiceObject() const
{
    return m_chatRoomService.data();
}

QObject *RecordingDetailViewModel::messageServiceObject() const
{
    return m_messageService.data();
}

void RecordingDetailViewModel::setTranscriptionText(std::optional<QString> value)
{
    assign(m_transcriptionText, std::move(value), &RecordingDetailViewModel::transcriptionTextChanged);
}

// No transcription gives an invalid QVariant, while a transcription that is present but empty
// gives an empty string; QML can tell the two apart.
QVariant RecordingDetailViewModel::transcriptionTextValue() const
{
    return m_transcriptionText ? QVariant(*m_transcriptionText) : QVariant();
}

// Clears only the message list and the two progress values; texts, flags and the audio URL stay.
// The messages held by the service are not touched, so its next messagesChanged fills the list
// again.
void RecordingDetailViewModel::resetTransientState()
{
    assign(m_finalAnalysisMessages, QList<Message>(), &RecordingDetailViewModel::finalAnalysisMessagesChanged);
    setCurrentChunkProgress(0);
    setTranscriptionProgress(0);
}

void RecordingDetailViewModel::releaseMemory()
{
    // A running transcription or chunk pass still uses this state, so nothing is dropped until
    // both flags are off. The call is not remembered: it has to be made again once the work has
    // ended.
    if (m_isTranscribing || m_isProcessingChunks)
        return;
    setAudioURL(QUrl());
    setCurrentText(QString());
    resetTransientState();
}

// Turns the running flag off before the step text is set, so a slot called directly by the text
// change already sees the transcription as stopped. The description is shown to the user as part
// of the step text.
void RecordingDetailViewModel::reportTranscriptionFailure(const QString &description)
{
    setIsTranscribing(false);
    setCurrentTranscriptionStep(QStringLiteral("Transcription failed: ") + description);
}

// Works like reportTranscriptionFailure and differs only in the prefix, which tells a failure
// before transcription from one during it.
void RecordingDetailViewModel::reportSetupFailure(const QString &description)
{
    setIsTranscribing(false);
    setCurrentTranscriptionStep(QStringLiteral("Setup failed: ") + description);
}

} // namespace quorvel

#include "moc_RecordingDetailViewModel.cpp"
