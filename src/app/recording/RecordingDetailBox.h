#pragma once

#include "workflows/RecordingWork.h"

#include "models/RecordingSource.h"
#include "models/RemoteRecordingLookup.h"
#include "services/AccountSession.h"
#include "services/AudioPlayer.h"
#include "services/RecordingManager.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvel {

class AppServices;
class RecordingWorkRegistry;

// The recording window's own state (RecordingDetailView.qml), a view of
// the recording's work: the window's identity is the library item's id, and
// a new id shows another item afresh: the item's RecordingWork (held in the
// session's registry from when the item is first found; the previous one is
// released and runs on there while busy), a new AudioPlayer, the Summary
// tab, no rename, no audio. While the item keeps its id, an updated copy
// from the library (after a refresh) only redraws the header.
//
// Every change of the chat room or of its messages adds one to
// `chatRoomRevision`; that counter and the view model's own changes come
// out as one signal, `contentChanged`, which every tab's state follows, so
// one counter redraws every tab. Main thread only.
class RecordingDetailBox : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY sourceIdChanged)
    Q_PROPERTY(quorvel::RecordingManager *manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY workChanged)
    Q_PROPERTY(quorvel::RecordingWork *work READ work NOTIFY workChanged)
    Q_PROPERTY(quorvel::AudioPlayer *player READ player NOTIFY workChanged)
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(QStringList tabSymbols READ tabSymbols CONSTANT)
    Q_PROPERTY(int chatRoomRevision READ chatRoomRevision NOTIFY chatRoomRevisionChanged)
    Q_PROPERTY(bool audioReady READ audioReady NOTIFY audioReadyChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY contentChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY contentChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY contentChanged)
    Q_PROPERTY(bool isDocument READ isDocument NOTIFY contentChanged)
    Q_PROPERTY(bool canTranscribeHere READ canTranscribeHere NOTIFY contentChanged)
    Q_PROPERTY(QString transcriptionStepText READ transcriptionStepText NOTIFY contentChanged)
    Q_PROPERTY(QString transcribeText READ transcribeText NOTIFY contentChanged)
    Q_PROPERTY(bool canRename READ canRename NOTIFY contentChanged)
    Q_PROPERTY(bool isRenaming READ isRenaming NOTIFY renameChanged)
    Q_PROPERTY(QString draftTitle READ draftTitle WRITE setDraftTitle NOTIFY renameChanged)
    Q_PROPERTY(bool canSaveRename READ canSaveRename NOTIFY renameChanged)
    Q_PROPERTY(QString renameError READ renameError NOTIFY renameChanged)
public:
    // The tabs in the order of the tab bar; their titles are shown verbatim.
    enum class Tab { Summary, Transcript, AskAI, Tasks };
    Q_ENUM(Tab)

    explicit RecordingDetailBox(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    ~RecordingDetailBox() override;

    QString sourceId() const { return m_sourceId; }
    // A new id resets the window; the item is looked up in the recordings
    // store's list now and whenever that list changes.
    void setSourceId(const QString &id);
    RecordingManager *manager() const { return m_manager; }
    // The recordings store the window reads; the shared one when a view made
    // this box and set none.
    void setManager(RecordingManager *manager);
    AccountSession *session() const { return m_session; }
    void setSession(AccountSession *session);

    bool hasSource() const { return m_source.has_value(); }
    const std::optional<RecordingSource> &source() const { return m_source; }
    RecordingWork *work() const { return m_work; }
    AudioPlayer *player() const { return m_player; }
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    static QStringList tabTitles();
    static QStringList tabSymbols();
    int chatRoomRevision() const { return m_chatRoomRevision; }
    bool audioReady() const { return m_audioReady; }

    // The room's title, else the cloud record's, else the local record's
    // (each as stored, when more than spaces and tabs), else the item's
    // display title.
    QString headerTitle() const;
    QString dateText() const;
    // A document reports no length: "0:00".
    QString durationText() const;
    // A study document (a PDF or text file) rather than a recording: no
    // audio, nothing to transcribe, its text in place of a transcript.
    bool isDocument() const;
    // The view model's transcript when not empty, else the library's.
    std::optional<QString> currentTranscript() const;
    // The first of the room's, the cloud record's and the library's summary
    // that is more than white space, as stored.
    std::optional<QString> currentSummary() const;
    // A local recording whose audio file has been located.
    bool canTranscribeHere() const;
    // The run's step, or "Transcribing…" while it has none.
    QString transcriptionStepText() const;
    // The cloud service "Transcribe" would now send the audio to ("OpenAI",
    // "Groq"); none while it stays on this computer.
    std::optional<QString> transcriptionService() const;
    // Whether "Transcribe" would now keep the audio on this computer.
    bool transcribesOnDevice() const;
    // "Transcribe on this computer", "Transcribe with OpenAI": the button
    // says where the audio goes before it is pressed.
    QString transcribeText() const;
    RemoteRecordingLookup remotes() const;

    bool isRenaming() const { return m_isRenaming; }
    QString draftTitle() const { return m_draftTitle; }
    void setDraftTitle(const QString &title);
    bool canSaveRename() const;
    QString renameError() const { return m_renameError; }
    // Whoever may rename: the room's creator, or anyone in a room that has
    // no title yet (the creator's title is theirs to change); a recording
    // without a room is the user's own.
    bool canRename() const;
    // Opens the rename, when the user may rename.
    Q_INVOKABLE void beginRename();
    Q_INVOKABLE void cancelRename();
    // Renames the chat room to the trimmed draft (and the library's entry).
    // A failure reopens the rename with the typed text and says why. Without
    // a chat a recording of this computer gets its own room, which keeps the
    // title (the library shows it at once); any other item refuses with a
    // message, as nothing could keep it.
    Q_INVOKABLE void commitRename();

    // The window was shown: binds the chat room and, meanwhile, locates the
    // audio and hands it to the player, which is ready whatever the room's
    // binding and its summary check still wait for.
    Q_INVOKABLE void appear();
    // The window was hidden: the sound stops.
    Q_INVOKABLE void pausePlayback();

    void classBegin() override { }
    void componentComplete() override;

signals:
    void servicesChanged();
    void sourceIdChanged();
    void managerChanged();
    void sessionChanged();
    void workChanged();
    void tabChanged();
    void chatRoomRevisionChanged();
    void audioReadyChanged();
    void renameChanged();
    // Anything a tab shows may have changed.
    void contentChanged();
    // The audio was looked for and the chat room bound (its summary
    // checked): the window is set up.
    void windowPrepared();

private:
    void lookUpSource();
    void followTranscriptionChoice();
    void reset();
    void holdWork();
    void releaseWork();
    void followRegistry();
    void followChatRoom();
    void bumpRevision();
    void audioLocated();
    void setAudioReady(bool ready);
    void setRenameState(bool renaming, const QString &draft, const QString &error);
    QCoro::Task<> prepareWindow();
    // Binds the room of `model`'s recording, if it has one; a failure is
    // logged, the window goes on without a chat.
    static QCoro::Task<> bindRoom(QPointer<RecordingWork> model);
    QCoro::Task<> rename(QString title);
    // Titles live in chat rooms: a recording of this computer without one
    // gets its own room (found, or made with `title`), which the view model
    // then follows.
    QCoro::Task<> followOwnRoom(RecordingWork &model, QString title);

    QString m_sourceId;
    QPointer<RecordingManager> m_manager;
    QPointer<AccountSession> m_session;
    std::optional<RecordingSource> m_source;
    QPointer<RecordingWork> m_work;
    QPointer<RecordingWorkRegistry> m_registry;
    QPointer<AudioPlayer> m_player;
    QMetaObject::Connection m_roomConnection;
    QMetaObject::Connection m_messagesConnection;
    QMetaObject::Connection m_participantsConnection;
    Tab m_tab = Tab::Summary;
    int m_chatRoomRevision = 0;
    bool m_audioReady = false;
    bool m_appeared = false;
    bool m_isRenaming = false;
    QString m_draftTitle;
    QString m_renameError;
    AppServices *m_services = nullptr;
};

} // namespace quorvel
