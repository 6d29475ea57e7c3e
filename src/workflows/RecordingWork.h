#pragma once

#include "ai/AIMessageService.h"
#include "ai/AIModelInfo.h"
#include "models/AnalysisType.h"
#include "models/Message.h"
#include "models/Recording.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecording.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "services/AccountSession.h"
#include "services/ChatRoomService.h"
#include "transcription/TranscriptOrigin.h"
#include "workflows/AnalysisRun.h"
#include "workflows/SummaryRun.h"
#include "workflows/TranscriptionRun.h"
#include "workflows/WorkflowServices.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

class AudioRangeExporter;
class HeldFile;
class ModelCoordinator;
class RecordingInfoUpdates;
class ReplyOutbox;
struct ChatRoom;

// The state and the AI work of one recording: its chat room, its transcript
// message, summary and title, analyses and action items, resampling, and
// the state of transcription runs. What a user starts runs in an object of
// its own (TranscriptionRun, SummaryRun, AnalysisRun) that publishes its
// progress here and lives until it ends. The recording window and its analysis
// windows are views of it; the session's RecordingWorkRegistry keeps it
// while it is busy, so what a user started runs to its end whichever
// recording is shown. Every property signals only when its value changes.
// Operations that wait hold the work weakly: it may be gone (its session
// ended) when one resumes, and nothing then resumes into it.
class RecordingWork : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool persistsChatIdLocally READ persistsChatIdLocally WRITE setPersistsChatIdLocally NOTIFY
                   persistsChatIdLocallyChanged)
    Q_PROPERTY(bool hasLocalRecording READ hasLocalRecording NOTIFY recordingChanged)
    Q_PROPERTY(bool hasRemoteRecording READ hasRemoteRecording NOTIFY remoteRecordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY remoteRecordingChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(QVariantList finalAnalysisMessages READ finalAnalysisMessageList NOTIFY finalAnalysisMessagesChanged)
    Q_PROPERTY(QString currentText READ currentText NOTIFY currentTextChanged)
    Q_PROPERTY(qint64 currentDecodingLoops READ currentDecodingLoops NOTIFY currentDecodingLoopsChanged)
    Q_PROPERTY(bool isTranscriptionCancelled READ isTranscriptionCancelled NOTIFY isTranscriptionCancelledChanged)
    Q_PROPERTY(double transcriptionProgress READ transcriptionProgress NOTIFY transcriptionProgressChanged)
    Q_PROPERTY(QString currentTranscriptionStep READ currentTranscriptionStep NOTIFY currentTranscriptionStepChanged)
    Q_PROPERTY(qint64 currentChunk READ currentChunk NOTIFY currentChunkChanged)
    Q_PROPERTY(QUrl audioURL READ audioURL NOTIFY audioURLChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool isResampling READ isResampling NOTIFY isResamplingChanged)
    Q_PROPERTY(QString resamplingError READ resamplingError NOTIFY resamplingErrorChanged)
    Q_PROPERTY(bool loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(bool isProcessingChunks READ isProcessingChunks NOTIFY isProcessingChunksChanged)
    Q_PROPERTY(double currentChunkProgress READ currentChunkProgress NOTIFY currentChunkProgressChanged)
    Q_PROPERTY(qint64 totalChunks READ totalChunks NOTIFY totalChunksChanged)
    Q_PROPERTY(qint64 currentChunkIndex READ currentChunkIndex NOTIFY currentChunkIndexChanged)
    Q_PROPERTY(
        bool isGeneratingSummaryAndTitle READ isGeneratingSummaryAndTitle NOTIFY isGeneratingSummaryAndTitleChanged)
    // Why the last summary run brought no summary, as the user is shown it;
    // empty while one runs or when none failed.
    Q_PROPERTY(QString summaryFailure READ summaryFailure NOTIFY summaryFailureChanged)
    // Why the last extraction of action items saved none, as the user is
    // shown it; empty while one runs or when none failed.
    Q_PROPERTY(QString actionItemsFailure READ actionItemsFailure NOTIFY actionItemsFailureChanged)
    Q_PROPERTY(bool showFileTooLargeAlert READ showFileTooLargeAlert NOTIFY showFileTooLargeAlertChanged)
    // null until known
    Q_PROPERTY(QVariant hasTranscription READ hasTranscriptionValue NOTIFY hasTranscriptionChanged)
    Q_PROPERTY(QObject *chatRoomService READ chatRoomServiceObject NOTIFY chatRoomServiceChanged)
    Q_PROPERTY(QObject *messageService READ messageServiceObject NOTIFY messageServiceChanged)
    // null until known
    Q_PROPERTY(QVariant transcriptionText READ transcriptionTextValue NOTIFY transcriptionTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasUnsavedTranscript READ hasUnsavedTranscript NOTIFY unsavedTranscriptChanged)
    // What the user is told of a transcript with gaps (chunks that could not
    // be transcribed); empty for a whole one.
    Q_PROPERTY(QString transcriptGapNotice READ transcriptGapNotice NOTIFY transcriptionTextChanged)
    // The transcript's gaps name their chunks: redoMissingParts() can fill them.
    Q_PROPERTY(bool canRedoMissingParts READ canRedoMissingParts NOTIFY transcriptionTextChanged)

public:
    static constexpr QLatin1StringView errorDomain = quorvel::errorDomain::recordingDetailViewModel;
    static constexpr auto autoGenerateActionItemsKey = "autoGenerateActionItems";
    static constexpr auto compressionCheckWindowKey = "com.velmont.quorvel.compressionCheckWindow";
    static constexpr std::chrono::milliseconds summaryWait{3000};
    static constexpr std::chrono::milliseconds summaryCheckWait{2000};
    static constexpr int summaryCheckAttempts = 3;
    static constexpr double resamplingRate = 16000.0;

    using ChunkProgress = TranscriptionRun::ChunkProgress;

    // `services` outlive the work. `recordings` is the recordings store's
    // side of the work's changes; without it those changes
    // (chat id, title and summary of the library entry, replacing the file)
    // are skipped.
    RecordingWork(const RecordingSource &source, WorkflowServices services, RecordingInfoUpdates *recordings = nullptr,
                  QObject *parent = nullptr);
    ~RecordingWork() override;

    const QUuid &instanceId() const { return m_instanceId; }
    double compressionCheckWindow() const;
    const WorkflowServices &services() const { return m_services; }
    ModelCoordinator &modelCoordinator() const;
    // The signed-in account's session whose rooms and items the work
    // uses; none leaves it without an account.
    AccountSession *session() const { return m_session; }
    void setSession(AccountSession *session);
    // Where the answers of the recording's chat wait while the store cannot
    // be reached (the account's; none: they fail as other errors do).
    void setReplyOutbox(ReplyOutbox *outbox);
    // The session's account; empty without one.
    QString accountUid() const;

    bool persistsChatIdLocally() const { return m_persistsChatIdLocally; }
    void setPersistsChatIdLocally(bool persists);
    const std::optional<Recording> &recording() const { return m_recording; }
    void setRecording(std::optional<Recording> recording);
    const std::optional<RemoteRecording> &remoteRecording() const { return m_remoteRecording; }
    bool hasLocalRecording() const { return m_recording.has_value(); }
    bool hasRemoteRecording() const { return m_remoteRecording.has_value(); }
    QString title() const;
    QString summary() const;
    const QList<Message> &finalAnalysisMessages() const { return m_finalAnalysisMessages; }
    QVariantList finalAnalysisMessageList() const;

    bool isTranscribing() const { return m_isTranscribing; }
    void setIsTranscribing(bool value);
    const QString &currentText() const { return m_currentText; }
    void setCurrentText(const QString &value);
    const std::map<qint64, ChunkProgress> &currentChunks() const { return m_currentChunks; }
    void setCurrentChunks(std::map<qint64, ChunkProgress> value);
    qint64 currentDecodingLoops() const { return m_currentDecodingLoops; }
    void setCurrentDecodingLoops(qint64 value);
    bool isTranscriptionCancelled() const { return m_isTranscriptionCancelled; }
    void setIsTranscriptionCancelled(bool value);
    double transcriptionProgress() const { return m_transcriptionProgress; }
    void setTranscriptionProgress(double value);
    const QString &currentTranscriptionStep() const { return m_currentTranscriptionStep; }
    void setCurrentTranscriptionStep(const QString &value);
    qint64 currentChunk() const { return m_currentChunk; }
    void setCurrentChunk(qint64 value);
    const QUrl &audioURL() const { return m_audioURL; }
    void setAudioURL(const QUrl &value);
    // The file audioURL names, held open when it is a sync folder copy
    // (which others can swap for a link): what the player and the
    // transcription read. None for a file of the app's own folder.
    const std::shared_ptr<const HeldFile> &audioFile() const { return m_audioFile; }
    bool loading() const { return m_loading; }
    void setLoading(bool value);
    // Requests of the recording's AI work may overlap: `loading` stays up
    // from the first beginLoading() until every run has called endLoading().
    void beginLoading();
    void endLoading();
    bool isResampling() const { return m_isResampling; }
    const QString &resamplingError() const { return m_resamplingError; }
    bool loadError() const { return m_loadError; }
    void setLoadError(bool value);
    bool isProcessingChunks() const { return m_isProcessingChunks; }
    void setIsProcessingChunks(bool value);
    double currentChunkProgress() const { return m_currentChunkProgress; }
    void setCurrentChunkProgress(double value);
    qint64 totalChunks() const { return m_totalChunks; }
    void setTotalChunks(qint64 value);
    qint64 currentChunkIndex() const { return m_currentChunkIndex; }
    void setCurrentChunkIndex(qint64 value);
    bool isGeneratingSummaryAndTitle() const { return m_isGeneratingSummaryAndTitle; }
    const QString &summaryFailure() const { return m_summaryFailure; }
    const QString &actionItemsFailure() const { return m_actionItemsFailure; }
    bool showFileTooLargeAlert() const { return m_showFileTooLargeAlert; }
    void setShowFileTooLargeAlert(bool value);
    const std::optional<bool> &hasTranscription() const { return m_hasTranscription; }
    QVariant hasTranscriptionValue() const;
    ChatRoomService *chatRoomService() const { return m_chatRoomService; }
    QObject *chatRoomServiceObject() const;
    AIMessageService *messageService() const { return m_messageService; }
    QObject *messageServiceObject() const;
    const std::optional<QString> &transcriptionText() const { return m_transcriptionText; }
    void setTranscriptionText(std::optional<QString> value);
    QVariant transcriptionTextValue() const;

    // Something of the recording's is under way: a transcription run (until
    // it has ended, a cancelled one included), a request to the AI, the
    // summary, title and action items of a new transcript, a re-encoding;
    // or a transcript waits to be saved again. The work is kept while it is
    // busy.
    bool busy() const { return m_busy; }
    // What runs, in a few words for a confirmation ("Transcribing
    // “Meeting”"); empty when nothing does.
    QStringList runningWork() const;

    Q_INVOKABLE void resetTransientState();
    Q_INVOKABLE void releaseMemory();
    Q_INVOKABLE void handleMemoryWarning() { releaseMemory(); }
    void reportTranscriptionFailure(const QString &description);

    // Chat room (RecordingWorkChat.cpp).

    // Binds the recording's chat room once: a cloud recording's own room, else
    // the first room of the user's with the recording's id, else (asked to)
    // a new one (RecordingChatRooms::findOrCreateRoom). Without a room and
    // not asked to make one, hasTranscription becomes false. Fails with the
    // store's error, or when a room would have to be made with no signed-in
    // profile.
    QCoro::Task<> setupChatRoom(bool createIfMissing);
    // Turns a chat id into live state: the room's service and listeners,
    // message services bound to it, the chat id kept in the local recording,
    // a cloud record, and a summary when the room has none. Never fails.
    QCoro::Task<> bindChatRoom(QString chatId);

    // Transcript, summary and title (RecordingWorkTranscript.cpp).

    // Stores the transcript (storeTranscript), then asks for the summary
    // and title, then the action items (followTranscript).
    QCoro::Task<> storeTranscriptionMessage(QString transcript);
    // Stores the transcript as the AI assistant's message for every
    // participant of the room (made and bound first when there is none),
    // remembering the model of the run that made it. A failure (no profile
    // to make a room with, the store's error) is thrown.
    QCoro::Task<> storeTranscript(QString transcript);
    // What follows a stored transcript: the summary and title, then the
    // action items; busy from start to end.
    QCoro::Task<> followTranscript(QString transcript);
    // A run's transcript that could not be stored; it stays on screen.
    bool hasUnsavedTranscript() const { return m_unsavedTranscript.has_value(); }
    // Stores the unsaved transcript once more and, stored, goes on as a run
    // does ("Transcription complete", the summary and title).
    Q_INVOKABLE void saveTranscriptAgain();
    // Asks for a two-sentence summary of the transcript (or of the room's
    // transcript message) with a SummaryRun, which waits summaryWait on the
    // clock and keeps the reply to this request on the room; then keeps it
    // on the cloud record and copies the room's title into the recording.
    // A failed request stores nothing.
    QCoro::Task<> generateSummaryAndTitle(std::optional<QString> transcript);

    // Analyses and action items (RecordingWorkAnalysis.cpp): each request an
    // AnalysisRun on the recording's chat; `loading` is up while any runs.

    // Runs one analysis with the user's model; `loading` is set for the
    // request and AnalysisRun::analysisWait after it. Gives the failure as
    // the chat words it, none when the model answered.
    QCoro::Task<std::optional<QString>> generateAnalysis(AnalysisType type, QString transcript, QList<QImage> images);
    // After a new transcript (or, on binding, one whose follow-up was cut
    // short), unless switched off and unless the room already has one: the
    // "Action Items" analysis, then the items of its reply.
    QCoro::Task<> generateActionItemsIfEnabled(QString transcript);
    // A user's own question about `context` with the photos, its answer
    // stored as `answerType` ("Default" for a question of the Ask AI tab);
    // `loading` is up while it runs. Gives the failure as the chat words it,
    // none when the model answered.
    QCoro::Task<std::optional<QString>> askQuestion(QString question, QString context, QList<QImage> images,
                                                    AnalysisType answerType = AnalysisType::defaultType);
    // The one road from a user's "Action Items" request to stored items:
    // the analysis of `text`, then the items of ITS reply (an older reply is
    // never extracted again), with `loading` up from start to end. Gives
    // why no items were saved (also kept in `actionItemsFailure`), none
    // when they were or the reply listed none. Items already made from the
    // chat's transcript are not made again; while one runs, another call
    // asks nothing and gives none.
    QCoro::Task<std::optional<QString>> runActionItemsAnalysis(QString text, QList<QImage> images);
    // The model to offer at a failure when the chosen model's service is not
    // set up and another service is (modelOfSetUpService); none otherwise.
    // Follows the settings: providerSettingsApplied says when they changed.
    std::optional<AIModelInfo> modelOfSetUpService() const;

    // Transcription runs (RecordingWorkTranscription.cpp).

    // Starts a run (the window's "Transcribe"); see runTranscription().
    Q_INVOKABLE void transcribe();
    // Starts a run of only the chunks the transcript's gaps name (the
    // window's "Transcribe Missing Parts"); see runTranscription().
    Q_INVOKABLE void redoMissingParts();
    // One run, start to end: locates the file, transcribes it (a
    // TranscriptionRun, whose progress the work shows) and stores the
    // transcript. With `gapped`, the transcript shown, only its missing
    // chunks are transcribed and put in place. Never fails: every outcome
    // is the work's state. Does nothing while a run is under way or still
    // ending after a cancel.
    QCoro::Task<> runTranscription(std::optional<QString> gapped = std::nullopt);
    QString transcriptGapNotice() const;
    bool canRedoMissingParts() const;
    // Stops the run under way: it ends without storing anything, removes
    // its chunk files and copies, and the work is idle at once.
    Q_INVOKABLE void cancelTranscription();
    // The recording was deleted: a run under way stops as on Cancel (its
    // chunk files go with it), and a transcript that was being stored
    // meanwhile is followed by nothing (no summary, no change to the list)
    // nor kept to be saved again.
    void endForDeletedRecording();
    // Sets audioURL and loadError from the recording's file in the
    // recordings folder.
    QCoro::Task<> locateAudioFile();
    // Where chunk files come from (tests script failures).
    void setChunkExporter(std::shared_ptr<AudioRangeExporter> exporter);

    // Re-encodes the local recording's audio file into a smaller file in its
    // place. Fails (with the failure shown in resamplingError) when there is
    // no local recording or file, or the re-encoding or the replacement
    // fails; the original file then stays. A second call while one runs
    // waits for that run and ends as it does (its failure thrown again).
    QCoro::Task<> resampleAudio();

signals:
    void persistsChatIdLocallyChanged();
    void recordingChanged();
    void remoteRecordingChanged();
    void titleChanged();
    void isTranscribingChanged();
    void finalAnalysisMessagesChanged();
    void currentTextChanged();
    void currentChunksChanged();
    void currentDecodingLoopsChanged();
    void isTranscriptionCancelledChanged();
    void transcriptionProgressChanged();
    void currentTranscriptionStepChanged();
    void currentChunkChanged();
    void audioURLChanged();
    void loadingChanged();
    void isResamplingChanged();
    void resamplingErrorChanged();
    void loadErrorChanged();
    void isProcessingChunksChanged();
    void currentChunkProgressChanged();
    void totalChunksChanged();
    void currentChunkIndexChanged();
    void isGeneratingSummaryAndTitleChanged();
    void summaryFailureChanged();
    void actionItemsFailureChanged();
    void showFileTooLargeAlertChanged();
    void hasTranscriptionChanged();
    void chatRoomServiceChanged();
    void messageServiceChanged();
    void transcriptionTextChanged();
    void busyChanged();
    void unsavedTranscriptChanged();
    // Keys or addresses changed in the settings and now reach the requests.
    void providerSettingsApplied();

private:
    void setAudio(const QUrl &url, std::shared_ptr<const HeldFile> file);
    // Stores `value` and emits `changed` only when it differs (a NaN always
    // differs).
    template<typename T>
    void assign(T &field, T value, void (RecordingWork::*changed)())
    {
        if (field == value)
            return;
        field = std::move(value);
        (this->*changed)();
    }
    void setRemoteRecording(std::optional<RemoteRecording> value);
    void setIsGeneratingSummaryAndTitle(bool value);
    void setIsResampling(bool value);
    void setResamplingError(const QString &value);
    void setHasTranscription(std::optional<bool> value);
    void followFirstMessageService();
    // The AI services' keys and addresses as configured now.
    ProviderSettings providerSettings() const;
    void applyProviderSettings();
    void updateBusy();
    void setIsFollowingTranscript(bool value);
    void setUnsavedTranscript(std::optional<QString> transcript);
    void refreshTitle();

    // Chat room.
    // setupChatRoom(); with `checkSummary`, a room without a summary gets one.
    QCoro::Task<> setupRoom(bool createIfMissing, bool checkSummary);
    // Binds; with `checkSummary`, asks for a missing summary afterwards.
    QCoro::Task<> bindRoom(QString chatId, bool checkSummary);
    void observeChatRoom();
    void applyChatRoomUpdate();
    void applyChatMessages();
    QCoro::Task<> saveChatIdToLocalRecording(QString chatId);
    void makeRemoteRecording(const QString &chatId);
    QCoro::Task<> checkSummaryAfterBinding();
    // The summary when the room has none, then the title when the room has
    // none: each is asked wherever the other is.
    QCoro::Task<> generateSummaryIfMissing();
    // The title of a summarised room without one, asked anew; why none came
    // is published as the summary run's failure is. Nothing while another
    // title request of the work's is under way: that one counts as asked.
    QCoro::Task<> generateTitleIfMissing();
    // A summary is being asked for: a summary or title run, or a new
    // transcript's own summary (asked once it is stored).
    bool isSummaryUnderWay() const;
    // Asks again for what is missing when settings were saved during a
    // summary that has now ended.
    void askAgainAfterSettingsChange();
    // The action items of a transcript whose follow-up was cut short (the
    // app stopped after storing it): made when the user's stored copies of
    // the chat hold the user's transcript, the user's note says the
    // follow-up never ran, and no "Action Items" reply is there (a room of
    // an earlier version, which kept no note).
    QCoro::Task<> completeActionItemsAfterBinding();
    // The action items (when made automatically), then the note that the
    // transcript's follow-up has run. A failed note is logged.
    QCoro::Task<> followUpWithActionItems(QString transcript);
    // Whether the user's note says the room's transcript was followed up;
    // throws the store's error.
    QCoro::Task<bool> transcriptWasFollowedUp(QString uid, QString chatId);
    // The first message of the room that is the transcript: written by the
    // AI assistant with the transcription type.
    std::optional<Message> transcriptMessage() const;
    std::optional<Message> firstRoomMessage(AnalysisType type) const;
    // The summary of `transcript` from a SummaryRun (kept on the room), kept
    // on the cloud record too; none when it failed or came too late.
    QCoro::Task<std::optional<QString>> summarise(QString transcript, std::chrono::milliseconds wait,
                                                  QString failurePrefix);
    std::shared_ptr<SummaryRun> newSummaryRun();
    void countSummaryRun(bool running, const QString &failure);

    // Transcript.
    QCoro::Task<ChatRoom> roomForTranscript();
    void applyChatTitle(const QString &title, const ChatRoom &room);
    void reportRoomInfo(const ChatRoom &room);

    // Transcription runs.
    std::shared_ptr<TranscriptionRun> newTranscriptionRun();
    QCoro::Task<> transcribeWith(std::shared_ptr<TranscriptionRun> run, std::optional<QString> gapped);
    // The transcription state as shown, which a new run goes on from.
    TranscriptionRun::Progress transcriptionState() const;
    void applyRunProgress(const TranscriptionRun::Progress &progress);
    // Stores and publishes the transcript with `doneStep`, then starts what
    // follows it; on failure keeps it as the unsaved transcript.
    QCoro::Task<> keepTranscript(QString transcript, QString doneStep);
    // Stores a run's transcript: a new transcript message, or, for the
    // missing parts of one already stored, that message changed.
    QCoro::Task<> storeRunTranscript(QString transcript);

    // Analyses.
    std::shared_ptr<AnalysisRun> newAnalysisRun();
    // Resampling: waits for the run under way and takes its outcome.
    QCoro::Task<> joinResampling();

    const QUuid m_instanceId = QUuid::createUuid();
    WorkflowServices m_services;
    QPointer<AccountSession> m_session;
    QPointer<ReplyOutbox> m_replyOutbox;
    RecordingInfoUpdates *m_recordings;

    bool m_persistsChatIdLocally = true;
    std::optional<Recording> m_recording;
    // An imported study document: its import makes no action items.
    bool m_isDocument = false;
    std::optional<RemoteRecording> m_remoteRecording;
    QString m_title;
    bool m_isTranscribing = false;
    QList<Message> m_finalAnalysisMessages;
    QString m_currentText;
    std::map<qint64, ChunkProgress> m_currentChunks;
    qint64 m_currentDecodingLoops = 0;
    bool m_isTranscriptionCancelled = false;
    double m_transcriptionProgress = 0;
    QString m_currentTranscriptionStep;
    qint64 m_currentChunk = 0;
    QUrl m_audioURL;
    std::shared_ptr<const HeldFile> m_audioFile;
    bool m_loading = false;
    int m_loadingRuns = 0;
    bool m_isResampling = false;
    QString m_resamplingError;
    // How the last resampling ended, for a request that joined it.
    std::optional<AppError> m_resamplingFailure;
    bool m_loadError = false;
    bool m_isProcessingChunks = false;
    double m_currentChunkProgress = 0;
    qint64 m_totalChunks = 0;
    qint64 m_currentChunkIndex = 0;
    bool m_isGeneratingSummaryAndTitle = false;
    // The summary runs under way.
    int m_summaryRuns = 0;
    // Keys or addresses were saved while a summary run was under way: the
    // run may have used the earlier ones, so what is missing is asked
    // again when it ends.
    bool m_askAgainAfterSummaryRun = false;
    // A new transcript's summary and title are being asked for.
    bool m_isSummarisingTranscript = false;
    bool m_isAskingTitle = false;
    QString m_summaryFailure;
    QString m_actionItemsFailure;
    bool m_isExtractingActionItems = false;
    bool m_showFileTooLargeAlert = false;
    std::optional<bool> m_hasTranscription;
    QPointer<ChatRoomService> m_chatRoomService;
    QPointer<AIMessageService> m_messageService;
    // Summaries are asked on a service of their own, so the reply read back
    // is the summary's and a failed request leaves no error in the chat.
    QPointer<AIMessageService> m_summaryService;
    std::optional<QString> m_transcriptionText;
    // The run under way, from its start until it has ended, a cancelled one included.
    std::shared_ptr<TranscriptionRun> m_run;
    bool m_recordingDeleted = false;
    bool m_busy = false;
    bool m_isFollowingTranscript = false;
    std::optional<QString> m_unsavedTranscript;
    // The model that made the transcript being stored.
    std::optional<TranscriptOrigin> m_runOrigin;
    std::shared_ptr<AudioRangeExporter> m_chunkExporter;
};

} // namespace quorvel
