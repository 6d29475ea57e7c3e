/*
 * Holds the state of one recording's window: it finds the recording by id in the manager's list
 * and makes a view model and a player for it. Manager, services and id may come in any order,
 * since each setter calls lookUpSource(), which acts once all three are there. Once the window has
 * appeared and the view model exists, prepareWindow() binds the chat room and then locates the
 * audio. Getters pick the first usable text among several sources, and contentChanged tells views
 * to read again. Coroutines hold weak pointers, because the box or view model may go during a
 * wait.
 */
#include "RecordingDetailBox.h"

#include "AppServices.h"

#include "DateStyles.h"

#include "models/ChatRoom.h"
#include "models/DurationFormat.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "services/ChatRoomService.h"
#include "services/RecordingChatRooms.h"
#include "services/SummaryStore.h"
#include "platform/system/AssignIfChanged.h"
#include "SessionLibraryFollow.h"

#include <algorithm>

namespace quorvel {

namespace {

// Titles count when they are more than spaces and tabs; line breaks are text.
QString trimSpacesAndTabs(const QString &text)
{
    // Narrows the range from both ends: for two spaces, "Talk" and a tab, begin stops at 2 and end
    // at 6, which leaves "Talk". In blank text begin reaches end and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isTitle(const std::optional<QString> &title)
{
    return title && !trimSpacesAndTabs(*title).isEmpty();
}

bool isSummary(const std::optional<QString> &summary)
{
    // trimmed() drops line breaks too, so a summary of nothing else counts as missing, unlike a
    // title.
    return summary && !summary->trimmed().isEmpty();
}

const QHash<QString, QString> &noSummaries()
{
    // Static, so the returned reference stays valid after the call.
    static const QHash<QString, QString> none;
    return none;
}

} // namespace

RecordingDetailBox::RecordingDetailBox(QObject *parent)
    : QObject(parent)
{
}

void RecordingDetailBox::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    emit servicesChanged();
    lookUpSource();
}

RecordingDetailBox::~RecordingDetailBox()
{
    // The player is a child of the box and is deleted only after this body, so it can still be
    // paused here.
    pausePlayback();
}

void RecordingDetailBox::componentComplete()
{
    // A manager set before completion wins; the one from the services is only the default.
    if (!m_manager && m_services)
        setManager(&m_services->recordings());
}

void RecordingDetailBox::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    followRecordingManager(m_manager, manager, this, &RecordingDetailBox::lookUpSource, &RecordingDetailBox::contentChanged);
    m_manager = manager;
    emit managerChanged();
    lookUpSource();
}

void RecordingDetailBox::setSession(AccountSession *session)
{
    if (!assignIfChanged(m_session, session))
        return;
    // The view model learns of the session before the signals go out, so their handlers find it up
    // to date.
    if (m_viewModel)
        m_viewModel->setSession(session);
    emit sessionChanged();
    // The stored summaries come from the session, so the shown summary may change with it.
    emit contentChanged();
}

void RecordingDetailBox::setSourceId(const QString &id)
{
    if (m_sourceId == id)
        return;
    m_sourceId = id;
    // This has to come before the lookup, which makes a view model only while no source is held.
    reset();
    emit sourceIdChanged();
    lookUpSource();
}

// Everything of the previous item goes: its sound stops, and its view model
// and player are released once the events that may still name them ran.
void RecordingDetailBox::reset()
{
    // Pausing needs the player pointer, which is cleared further down.
    pausePlayback();
    disconnect(m_roomConnection);
    disconnect(m_messagesConnection);
    disconnect(m_participantsConnection);
    // Remembered because the signal is sent after the pointer is cleared, so that listeners read
    // null and not the old view model.
    const bool hadViewModel = m_viewModel;
    if (m_viewModel)
        m_viewModel->deleteLater();
    if (m_player)
        m_player->deleteLater();
    m_viewModel = nullptr;
    m_player = nullptr;
    m_source.reset();
    setTab(Tab::Summary);
    if (m_chatRoomRevision != 0) {
        m_chatRoomRevision = 0;
        emit chatRoomRevisionChanged();
    }
    setAudioReady(false);
    setRenameState(false, {}, {});
    if (hadViewModel)
        emit viewModelChanged();
    emit contentChanged();
}

void RecordingDetailBox::lookUpSource()
{
    // The view model is made from the services, which QML may set last.
    if (!m_manager || !m_services || m_sourceId.isEmpty())
        return;
    const QList<RecordingSource> &items = m_manager->recordingSources();
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [&](const RecordingSource &item) { return item.id() == m_sourceId; });
    // An id that is not in the list is no error: a later lookup may find it. A recording already
    // shown keeps its last copy if it drops out of the list.
    if (found == items.cend())
        return;
    // Only the first hit makes a view model. Later ones just refresh the copied source, so the
    // chat and the playback carry on.
    const bool first = !m_source;
    m_source = *found;
    if (first)
        makeViewModel();
    emit contentChanged();
}

void RecordingDetailBox::makeViewModel()
{
    m_viewModel = new RecordingDetailViewModel(*m_source, *m_services, m_manager, this);
    m_viewModel->setSession(m_session);
    m_viewModel->setPersistsChatIdLocally(false);
    m_player = new AudioPlayer(m_services->notifications(), m_services->syncFolderItems(), this);
    RecordingDetailViewModel *model = m_viewModel;
    for (auto changed : {&RecordingDetailViewModel::recordingChanged, &RecordingDetailViewModel::remoteRecordingChanged,
                         &RecordingDetailViewModel::transcriptionTextChanged,
                         &RecordingDetailViewModel::isTranscribingChanged,
                         &RecordingDetailViewModel::currentTranscriptionStepChanged,
                         &RecordingDetailViewModel::isGeneratingSummaryAndTitleChanged,
                         &RecordingDetailViewModel::isResamplingChanged})
        connect(model, changed, this, &RecordingDetailBox::contentChanged);
    // Qt runs slots in the order they were connected, so the player gets the new address before
    // views read the content again.
    connect(model, &RecordingDetailViewModel::audioURLChanged, this, &RecordingDetailBox::audioLocated);
    connect(model, &RecordingDetailViewModel::audioURLChanged, this, &RecordingDetailBox::contentChanged);
    connect(model, &RecordingDetailViewModel::chatRoomServiceChanged, this, &RecordingDetailBox::followChatRoom);
    emit viewModelChanged();
    // The view model may already have a chat service, whose signal was not connected yet, so it is
    // followed once by hand.
    followChatRoom();
    // Preparation starts from here or from appear(), whichever comes second. After a change of
    // recording in an open window it starts from here.
    if (m_appeared)
        detached(prepareWindow(), QStringLiteral("Preparing the recording window"));
}

void RecordingDetailBox::followChatRoom()
{
    // The handles cut just these links, so a service that was replaced no longer raises the
    // revision.
    disconnect(m_roomConnection);
    disconnect(m_messagesConnection);
    disconnect(m_participantsConnection);
    ChatRoomService *service = m_viewModel ? m_viewModel->chatRoomService() : nullptr;
    if (!service)
        return;
    m_roomConnection = connect(service, &ChatRoomService::chatRoomChanged, this, &RecordingDetailBox::bumpRevision);
    m_messagesConnection = connect(service, &ChatRoomService::messagesChanged, this, &RecordingDetailBox::bumpRevision);
    // The participants' names arrive after the room ("Shared with").
    m_participantsConnection =
        connect(service, &ChatRoomService::participantsChanged, this, &RecordingDetailBox::contentChanged);
    // What the service holds already counts as a change.
    bumpRevision();
}

void RecordingDetailBox::bumpRevision()
{
    // The counter gives QML a value that differs after each change in the room, even when the room
    // object is the same. It is 0 until a chat service is followed, and reset() takes it back
    // there.
    ++m_chatRoomRevision;
    emit chatRoomRevisionChanged();
    emit contentChanged();
}

void RecordingDetailBox::setTab(Tab tab)
{
    if (assignIfChanged(m_tab, tab))
        emit tabChanged();
}

QStringList RecordingDetailBox::tabTitles()
{
    // The order is shared with tabSymbols(): the third title, "Ask AI", belongs to the third
    // symbol, "sparkles".
    return {QStringLiteral("Summary"), QStringLiteral("Transcript"), QStringLiteral("Ask AI"), QStringLiteral("Tasks")};
}

QStringList RecordingDetailBox::tabSymbols()
{
    return {QStringLiteral("text.alignleft"), QStringLiteral("text.quote"), QStringLiteral("sparkles"),
            QStringLiteral("checklist")};
}

RemoteRecordingLookup RecordingDetailBox::remotes() const
{
    // Without a manager the lookup is empty, so callers can pass it on without a test.
    return m_manager ? RemoteRecordingLookup(m_manager->remoteRecordingsCache(), m_manager->remoteRecordings())
                     : RemoteRecordingLookup();
}

QString RecordingDetailBox::headerTitle() const
{
    if (!m_source)
        return {};
    // The chat room's title comes first, then the remote recording's, then the recording's own;
    // blank ones are passed over. With a room title of " " and a remote title of "Physics" the
    // header reads "Physics".
    if (m_viewModel) {
        const ChatRoomService *service = m_viewModel->chatRoomService();
        if (service && service->chatRoom() && isTitle(service->chatRoom()->chatTitle))
            return *service->chatRoom()->chatTitle;
        if (m_viewModel->remoteRecording() && isTitle(m_viewModel->remoteRecording()->chatTitle))
            return *m_viewModel->remoteRecording()->chatTitle;
        if (m_viewModel->recording() && isTitle(m_viewModel->recording()->chatTitle))
            return *m_viewModel->recording()->chatTitle;
    }
    return m_source->displayTitle(remotes());
}

QString RecordingDetailBox::dateText() const
{
    return m_source ? completeDateTimeText(m_source->date()) : QString();
}

QString RecordingDetailBox::durationText() const
{
    return m_source ? formatDuration(m_source->recordingInfo().duration) : QString();
}

std::optional<QString> RecordingDetailBox::currentTranscript() const
{
    // The view model's text wins when it is not empty; otherwise the transcript stored with the
    // source is used.
    if (m_viewModel && m_viewModel->transcriptionText() && !m_viewModel->transcriptionText()->isEmpty())
        return m_viewModel->transcriptionText();
    return m_source ? m_source->transcriptText(remotes()) : std::nullopt;
}

std::optional<QString> RecordingDetailBox::currentSummary() const
{
    if (!m_source)
        return std::nullopt;
    // The order is chat room, remote recording, then what the source or the session's store holds.
    if (m_viewModel) {
        const ChatRoomService *service = m_viewModel->chatRoomService();
        if (service && service->chatRoom() && isSummary(service->chatRoom()->summary))
            return service->chatRoom()->summary;
        if (m_viewModel->remoteRecording() && isSummary(m_viewModel->remoteRecording()->summary))
            return m_viewModel->remoteRecording()->summary;
    }
    const std::optional<QString> stored =
        m_source->summaryText(remotes(), m_session ? m_session->summaryStore()->summaries() : noSummaries());
    // The last candidate is checked as well, so a blank summary is reported as none.
    return isSummary(stored) ? stored : std::nullopt;
}

bool RecordingDetailBox::canTranscribeHere() const
{
    // Having a local recording is not enough: the address stays empty until its file has been
    // located.
    return m_viewModel && m_viewModel->hasLocalRecording() && !m_viewModel->audioURL().isEmpty();
}

QString RecordingDetailBox::transcriptionStepText() const
{
    const QString step = m_viewModel ? m_viewModel->currentTranscriptionStep() : QString();
    return step.isEmpty() ? tr("Transcribing…") : step;
}

void RecordingDetailBox::setDraftTitle(const QString &title)
{
    // Typing keeps an earlier error in view; it goes when the rename is saved, cancelled or begun
    // again.
    setRenameState(m_isRenaming, title, m_renameError);
}

bool RecordingDetailBox::canSaveRename() const
{
    return !trimSpacesAndTabs(m_draftTitle).isEmpty();
}

void RecordingDetailBox::setRenameState(bool renaming, const QString &draft, const QString &error)
{
    // The three values share one signal, sent after all are set, so a listener does not see a mix
    // of old and new.
    if (m_isRenaming == renaming && m_draftTitle == draft && m_renameError == error)
        return;
    m_isRenaming = renaming;
    m_draftTitle = draft;
    m_renameError = error;
    emit renameChanged();
}

void RecordingDetailBox::beginRename()
{
    // The draft starts from the title on show, whichever source that came from.
    setRenameState(true, headerTitle(), {});
}

void RecordingDetailBox::cancelRename()
{
    // The draft is left alone, as beginRename() replaces it next time.
    setRenameState(false, m_draftTitle, {});
}

void RecordingDetailBox::commitRename()
{
    const QString title = trimSpacesAndTabs(m_draftTitle);
    // Saving a blank title counts as cancelling, so the old title stays.
    if (title.isEmpty()) {
        cancelRename();
        return;
    }
    if (!m_viewModel)
        return;
    // Without a chat the title has no room to go to. A local recording can get one in rename();
    // for others the field stays open with an explanation.
    if (!m_viewModel->chatRoomService()) {
        if (!m_source || !m_source->asLocal() || !m_manager) {
            setRenameState(true, m_draftTitle,
                           tr("This recording can be renamed once it has a transcript, which gives it a chat."));
            return;
        }
        // The library shows the title at once; the room rename() makes keeps it.
        m_manager->updateRecordingInfo(m_source->id(), std::nullopt, title);
    }
    // The field closes before the save is done; rename() opens it again if that fails.
    setRenameState(false, m_draftTitle, {});
    detached(rename(title), QStringLiteral("Renaming a recording"));
}

QCoro::Task<> RecordingDetailBox::rename(QString title)
{
    QPointer<RecordingDetailBox> self(this);
    QPointer<RecordingDetailViewModel> model(m_viewModel);
    // Draft, id and kind are read before the first wait, because the box may show another
    // recording afterwards.
    const QString typed = m_draftTitle;
    const QString recordingId = m_source ? m_source->id() : QString();
    const bool isLocal = m_source && m_source->asLocal();
    QString failure;
    try {
        // The view model exists here: commitRename() checked it, and a coroutine runs without a
        // break up to its first wait.
        if (!model->chatRoomService()) {
            auto following = followOwnRoom(*model, title);
            co_await following;
        }
        // Tested again because the view model may be gone after the wait. A room bound just above
        // is renamed in the same run.
        if (model && model->chatRoomService()) {
            auto renaming = model->chatRoomService()->renameChat(title);
            co_await renaming;
        }
    } catch (const AppError &error) {
        failure = error.description();
    }
    // If another recording's view model has taken over during the wait, the outcome is not shown
    // in its window.
    if (!self || model != m_viewModel)
        co_return;
    if (!failure.isEmpty()) {
        ConsoleLog::write(QStringLiteral("❌ Rename failed: ") + failure);
        // The field comes back with the text as it was typed, so nothing has to be entered again.
        setRenameState(true, typed, tr("The new title could not be saved: %1").arg(failure));
        co_return;
    }
    // The library's row shows the new title without waiting for a refresh.
    if (isLocal && m_manager)
        m_manager->updateRecordingInfo(recordingId, std::nullopt, title);
}

QCoro::Task<> RecordingDetailBox::followOwnRoom(RecordingDetailViewModel &model, QString title)
{
    // The reference may dangle after the wait, so from there on only this guard is used.
    QPointer<RecordingDetailViewModel> guard(&model);
    const QString uid = m_session ? m_session->uid() : QString();
    // The title goes into a copy, so the room is requested with it while the view model's
    // recording stays unchanged.
    Recording titled = model.recording().value_or(Recording());
    titled.chatTitle = title;
    auto making = RecordingChatRooms::findOrCreateRoom(uid, titled);
    // During this wait the view model may be deleted or get a room in another way; the room is
    // bound only if neither happened.
    const QString chatId = co_await making;
    // Binding sets the room's service before its first wait (the room's
    // loading and the summary check, which take a while).
    if (guard && !guard->chatRoomService())
        detached(guard->bindChatRoom(chatId), QStringLiteral("Following a recording's new chat room"));
}

void RecordingDetailBox::appear()
{
    // The flag stays set, so a view model made later is prepared without another call.
    m_appeared = true;
    if (m_viewModel)
        detached(prepareWindow(), QStringLiteral("Preparing the recording window"));
}

QCoro::Task<> RecordingDetailBox::prepareWindow()
{
    QPointer<RecordingDetailBox> self(this);
    QPointer<RecordingDetailViewModel> model(m_viewModel);
    try {
        auto binding = model->setupChatRoom(false);
        co_await binding;
    } catch (const AppError &error) {
        // Without a chat the window still shows what the library knows.
        ConsoleLog::write(QStringLiteral("Chat room set-up failed: ") + error.description());
    }
    // A null view model is tested by itself: after a reset both pointers can be null and would
    // compare equal.
    if (!self || !model || model != m_viewModel)
        co_return;
    // The view model finds the file in the recordings folder and publishes
    // its address; the player follows that (audioLocated).
    auto locating = model->locateAudioFile();
    co_await locating;
    if (!self || !model || model != m_viewModel)
        co_return;
    // Called directly as well, because no change signal comes if the address was already known. A
    // repeat for the same address returns early.
    audioLocated();
    // Says that preparation ran to its end, not that audio was found.
    emit windowPrepared();
}

void RecordingDetailBox::audioLocated()
{
    // Until the window appears no audio is set up, even if the address is already known.
    if (!m_appeared || !m_viewModel || !m_player || m_viewModel->audioURL().isEmpty())
        return;
    // The same address is not set up twice, while a changed one is loaded. reset() clears the
    // flag, so a new player is set up in any case.
    if (m_audioReady && m_player->currentUrl() == m_viewModel->audioURL())
        return;
    m_player->setupAudio(m_viewModel->audioURL(), false);
    setAudioReady(true);
}

void RecordingDetailBox::setAudioReady(bool ready)
{
    if (assignIfChanged(m_audioReady, ready))
        emit audioReadyChanged();
}

void RecordingDetailBox::pausePlayback()
{
    if (m_player && m_player->isPlaying())
        m_player->pause();
}

} // namespace quorvel

#include "moc_RecordingDetailBox.cpp"
