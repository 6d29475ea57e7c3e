/*
 * Gathers what the window of one recording shows and does, for the item named by its source id.
 * Services, manager and id may be set in any order: their setters each end in lookUpSource, which
 * does nothing until all three are there, then finds the item and has holdWork take its work from
 * the registry and make a player. Changes in the store, the work and its chat room reach the view
 * as contentChanged, after which it can read the getters afresh. The coroutines can outlast the
 * shown item, so rename and prepareWindow compare the work they started with to m_work before they
 * touch the box again.
 */
#include "RecordingDetailBox.h"

#include "app/shell/AppServices.h"

#include "models/DateStyles.h"

#include "app/library/SessionLibraryFollow.h"
#include "models/ChatRoom.h"
#include "models/DurationFormat.h"
#include "platform/providers/ProviderId.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "services/ChatRoomService.h"
#include "services/RecordingChatRooms.h"
#include "services/SummaryStore.h"
#include "workflows/RecordingWorkRegistry.h"
#include "workflows/SessionWorkflows.h"
#include "workflows/TranscriptionRun.h"

#include <algorithm>

namespace quorvel {

namespace {

// Titles count when they are more than spaces and tabs; line breaks are text.
QString trimSpacesAndTabs(const QString &text)
{
    // Both ends move inward and stop at each other, so a text of blanks only gives an empty
    // string. A space, a tab and "Plan\n" give "Plan\n", with the line break kept.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isSummary(const std::optional<QString> &summary)
{
    // Unlike titles, line breaks count as blank here: a summary of "\n " is treated as none, which
    // lets currentSummary go on to its next source.
    return summary && !summary->trimmed().isEmpty();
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
    if (m_services) {
        // These are the objects of the old services that this box connects to. They must be let go
        // before m_services is replaced, since they are reached through it.
        for (QObject *followed :
             {static_cast<QObject *>(&m_services->workflows()), static_cast<QObject *>(&m_services->modelSettings()),
              static_cast<QObject *>(&m_services->transcriptionSettings())})
            disconnect(followed, nullptr, this, nullptr);
    }
    m_services = services;
    if (m_services) {
        connect(&m_services->workflows(), &SessionWorkflows::registryChanged, this,
                &RecordingDetailBox::followRegistry);
        followTranscriptionChoice();
    }
    emit servicesChanged();
    lookUpSource();
}

RecordingDetailBox::~RecordingDetailBox()
{
    // The player is a child of this box and is destroyed only after this body has run, so it can
    // still be paused here.
    pausePlayback();
}

void RecordingDetailBox::componentComplete()
{
    // QML has set its initial properties by now, so a manager given there wins and the services'
    // own store is only the fallback.
    if (!m_manager && m_services)
        setManager(&m_services->recordings());
}

void RecordingDetailBox::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    // A change of the listed recordings looks the item up again, while a change of cloud copies
    // only makes the view read again, because remotes() is built anew on each call.
    followRecordingManager(m_manager, manager, this, &RecordingDetailBox::lookUpSource,
                           &RecordingDetailBox::contentChanged);
    m_manager = manager;
    emit managerChanged();
    lookUpSource();
}

void RecordingDetailBox::setSession(AccountSession *session)
{
    if (!assignIfChanged(m_session, session))
        return;
    emit sessionChanged();
    // The stored summaries and the right to rename both depend on the session, so the content is
    // announced as well.
    emit contentChanged();
}

void RecordingDetailBox::setSourceId(const QString &id)
{
    if (m_sourceId == id)
        return;
    m_sourceId = id;
    // The reset has to come before the lookup: lookUpSource takes work only while m_source is
    // empty, so with the old source left in place the new item would get neither work nor a
    // player.
    reset();
    emit sourceIdChanged();
    lookUpSource();
}

// Everything of the previous item goes from the window: its sound stops, its
// player is released once the events that may still name it ran, and its
// work is released to the registry, where it runs on while busy.
void RecordingDetailBox::reset()
{
    pausePlayback();
    // Noted before releaseWork clears m_work, because workChanged is held back until the rest of
    // the state is reset too.
    const bool hadWork = m_work;
    releaseWork();
    m_source.reset();
    setTab(Tab::Summary);
    if (m_chatRoomRevision != 0) {
        m_chatRoomRevision = 0;
        emit chatRoomRevisionChanged();
    }
    setAudioReady(false);
    setRenameState(false, {}, {});
    if (hadWork)
        emit workChanged();
    emit contentChanged();
}

void RecordingDetailBox::releaseWork()
{
    // The room connections go to the chat room service, not to the work, so disconnecting from the
    // work below would leave them in place.
    disconnect(m_roomConnection);
    disconnect(m_messagesConnection);
    disconnect(m_participantsConnection);
    if (m_work) {
        // Cut before the release, so nothing the work emits from here on reaches a box that is
        // letting it go.
        disconnect(m_work, nullptr, this, nullptr);
        if (m_registry)
            m_registry->release(m_work, this);
    }
    if (m_player)
        m_player->deleteLater();
    // With both cleared, the getters fall back to what the library knows and audioLocated returns
    // early until holdWork fills them again.
    m_work = nullptr;
    m_player = nullptr;
}

// The session changed: its registry went with the work it held, and the
// window shows its item's work in the new one.
void RecordingDetailBox::followRegistry()
{
    // Without a found item no work was taken, and lookUpSource will use the new registry by
    // itself. Otherwise m_source stays, so the same item is held again. Playback is paused first
    // because releaseWork gives up the player, and audio counts as not ready until the new player
    // has been set up.
    if (!m_source)
        return;
    pausePlayback();
    releaseWork();
    setAudioReady(false);
    holdWork();
    emit contentChanged();
}

void RecordingDetailBox::lookUpSource()
{
    // The work is held in the services' registry, and QML may set them last.
    if (!m_manager || !m_services || m_sourceId.isEmpty())
        return;
    const QList<RecordingSource> &items = m_manager->recordingSources();
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [&](const RecordingSource &item) { return item.id() == m_sourceId; });
    // An item that is no longer listed leaves m_source as it was, so the window goes on showing
    // its last known state.
    if (found == items.cend())
        return;
    // Only the first find takes work and makes a player. Later list changes just refresh the copy
    // of the item, so playback and a running transcription are not disturbed.
    const bool first = !m_source;
    m_source = *found;
    if (first)
        holdWork();
    emit contentChanged();
}

void RecordingDetailBox::holdWork()
{
    m_registry = &m_services->workflows().registry();
    // The box is passed as the holder, and releaseWork names the same holder when it gives the
    // work back.
    m_work = &m_registry->hold(*m_source, this);
    m_player = new AudioPlayer(m_services->notifications(), m_services->syncFolderItems(), this);
    RecordingWork *model = m_work;
    // These signals all lead to one notice, because the getters compute their values from the work
    // when they are read.
    for (auto changed : {&RecordingWork::recordingChanged, &RecordingWork::remoteRecordingChanged,
                         &RecordingWork::transcriptionTextChanged, &RecordingWork::isTranscribingChanged,
                         &RecordingWork::currentTranscriptionStepChanged,
                         &RecordingWork::isGeneratingSummaryAndTitleChanged, &RecordingWork::summaryFailureChanged,
                         &RecordingWork::isResamplingChanged, &RecordingWork::unsavedTranscriptChanged})
        connect(model, changed, this, &RecordingDetailBox::contentChanged);
    // Connected before the contentChanged line below, and Qt calls slots in the order of
    // connection: the player is set up with the new address before the view reads again.
    connect(model, &RecordingWork::audioURLChanged, this, &RecordingDetailBox::audioLocated);
    connect(model, &RecordingWork::audioURLChanged, this, &RecordingDetailBox::contentChanged);
    connect(model, &RecordingWork::chatRoomServiceChanged, this, &RecordingDetailBox::followChatRoom);
    emit workChanged();
    // Work from the registry may already have a chat room service, for which no further change
    // signal would come.
    followChatRoom();
    // If the window has not appeared yet, appear() starts the preparation instead. Whichever of
    // the two comes second does it.
    if (m_appeared)
        detached(prepareWindow(), QStringLiteral("Preparing the recording window"));
}

void RecordingDetailBox::followChatRoom()
{
    // The service can be replaced while the work stays, so the old one is let go first.
    // Disconnecting a connection that was never made does no harm.
    disconnect(m_roomConnection);
    disconnect(m_messagesConnection);
    disconnect(m_participantsConnection);
    ChatRoomService *service = m_work ? m_work->chatRoomService() : nullptr;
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
    // The count only has to differ from the last one for the view to notice. It goes back to 0
    // when the item changes, so following a first room makes it 1 and a new message 2.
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
    // The order is shared with tabSymbols, entry by entry: index 2 is "Ask AI" here and "sparkles"
    // there. Move entries in both lists together.
    return {QStringLiteral("Summary"), QStringLiteral("Transcript"), QStringLiteral("Ask AI"), QStringLiteral("Tasks")};
}

QStringList RecordingDetailBox::tabSymbols()
{
    return {QStringLiteral("text.alignleft"), QStringLiteral("text.quote"), QStringLiteral("sparkles"),
            QStringLiteral("checklist")};
}

RemoteRecordingLookup RecordingDetailBox::remotes() const
{
    return m_manager ? RemoteRecordingLookup(m_manager->remoteRecordingsCache(), m_manager->remoteRecordings())
                     : RemoteRecordingLookup();
}

QString RecordingDetailBox::headerTitle() const
{
    if (!m_source)
        return {};
    // The row's rule: a title that is the file's name, or names an audio
    // file, is no title; the date stands in for it.
    const QString fileName = m_source->recordingInfo().fileName;
    // The first usable title wins: the chat room's, then the cloud copy's, then the local
    // recording's. Without work, or when none of them is usable, the library's own rule for the
    // item decides.
    if (m_work) {
        const ChatRoomService *service = m_work->chatRoomService();
        if (service && service->chatRoom() && isUsableTitle(service->chatRoom()->chatTitle, fileName))
            return *service->chatRoom()->chatTitle;
        if (m_work->remoteRecording() && isUsableTitle(m_work->remoteRecording()->chatTitle, fileName))
            return *m_work->remoteRecording()->chatTitle;
        if (m_work->recording() && isUsableTitle(m_work->recording()->chatTitle, fileName))
            return *m_work->recording()->chatTitle;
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

bool RecordingDetailBox::isDocument() const
{
    return m_source && m_source->isDocument();
}

std::optional<QString> RecordingDetailBox::currentTranscript() const
{
    // The work's text comes first, so a transcript still being written shows before the library
    // has it. An empty text is passed over and the item's stored transcript is used.
    if (m_work && m_work->transcriptionText() && !m_work->transcriptionText()->isEmpty())
        return m_work->transcriptionText();
    return m_source ? m_source->transcriptText(remotes()) : std::nullopt;
}

std::optional<QString> RecordingDetailBox::currentSummary() const
{
    if (!m_source)
        return std::nullopt;
    // The chat room's summary comes before the cloud copy's, and both before what the library has
    // stored. A blank one does not stop the search: with "\n" in the room and "Budget agreed" in
    // the cloud copy, the result is the latter.
    if (m_work) {
        const ChatRoomService *service = m_work->chatRoomService();
        if (service && service->chatRoom() && isSummary(service->chatRoom()->summary))
            return service->chatRoom()->summary;
        if (m_work->remoteRecording() && isSummary(m_work->remoteRecording()->summary))
            return m_work->remoteRecording()->summary;
    }
    // Without a session the lookup gets the empty set from noSummaries, so only the item and its
    // cloud copies can supply a summary.
    const std::optional<QString> stored = m_source->summaryText(
        remotes(), m_session ? m_session->summaryStore()->summaries() : SummaryStore::noSummaries());
    return isSummary(stored) ? stored : std::nullopt;
}

bool RecordingDetailBox::canTranscribeHere() const
{
    // Both are needed: a local recording whose file has not been located yet has no address to
    // transcribe from.
    return m_work && m_work->hasLocalRecording() && !m_work->audioURL().isEmpty();
}

QString RecordingDetailBox::transcriptionStepText() const
{
    const QString step = m_work ? m_work->currentTranscriptionStep() : QString();
    return step.isEmpty() ? tr("Transcribing…") : step;
}

std::optional<QString> RecordingDetailBox::transcriptionService() const
{
    if (!m_work)
        return std::nullopt;
    // The provider is chosen anew on each call, so the button's text follows the settings as soon
    // as contentChanged makes the view read it.
    const TranscriptionProvider provider = TranscriptionRun::chooseProvider(m_work->services());
    if (provider.kind == TranscriptionProvider::Kind::OnDevice)
        return std::nullopt;
    return providerName(provider.service());
}

bool RecordingDetailBox::transcribesOnDevice() const
{
    // An empty service name means either no work or transcription on the device, so the work has
    // to be checked to tell them apart.
    return m_work && !transcriptionService();
}

QString RecordingDetailBox::transcribeText() const
{
    if (!m_work)
        return tr("Transcribe");
    const std::optional<QString> service = transcriptionService();
    return service ? tr("Transcribe with %1").arg(*service) : tr("Transcribe on this computer");
}

// The switch and the cloud choice decide where audio goes; a key never does.
void RecordingDetailBox::followTranscriptionChoice()
{
    // Both settings feed the provider choice behind transcribeText. The unique connection keeps a
    // repeated call from announcing each change twice.
    connect(&m_services->modelSettings(), &ModelSettings::defaultLocalModelChanged, this,
            &RecordingDetailBox::contentChanged, Qt::UniqueConnection);
    connect(&m_services->transcriptionSettings(), &TranscriptionSettings::selectedModelChanged, this,
            &RecordingDetailBox::contentChanged, Qt::UniqueConnection);
}

void RecordingDetailBox::setDraftTitle(const QString &title)
{
    // Typing changes only the draft, and an error from the last attempt stays visible until the
    // rename is tried again, begun anew or cancelled.
    setRenameState(m_isRenaming, title, m_renameError);
}

bool RecordingDetailBox::canSaveRename() const
{
    return !trimSpacesAndTabs(m_draftTitle).isEmpty();
}

void RecordingDetailBox::setRenameState(bool renaming, const QString &draft, const QString &error)
{
    // The three values share one signal, so they are compared together and all set before it is
    // sent. A listener never sees a new draft beside an old error.
    if (m_isRenaming == renaming && m_draftTitle == draft && m_renameError == error)
        return;
    m_isRenaming = renaming;
    m_draftTitle = draft;
    m_renameError = error;
    emit renameChanged();
}

bool RecordingDetailBox::canRename() const
{
    const ChatRoomService *service = m_work ? m_work->chatRoomService() : nullptr;
    const std::optional<ChatRoom> room = service ? service->chatRoom() : std::nullopt;
    if (!room)
        return true;
    const QString uid = m_session ? m_session->uid() : QString();
    // Once there is a room, its first participant may rename it, and others only while it has no
    // title. With participants a and b and the title "Notes", a may and b may not.
    return room->participantIds.value(0) == uid || room->chatTitle.value_or(QString()).isEmpty();
}

void RecordingDetailBox::beginRename()
{
    if (canRename())
        setRenameState(true, headerTitle(), {});
}

void RecordingDetailBox::cancelRename()
{
    // The draft is kept and only the error is cleared. beginRename overwrites the draft anyway.
    setRenameState(false, m_draftTitle, {});
}

void RecordingDetailBox::commitRename()
{
    const QString title = trimSpacesAndTabs(m_draftTitle);
    // A blank title counts as giving up the rename, not as an error.
    if (title.isEmpty()) {
        cancelRename();
        return;
    }
    if (!m_work)
        return;
    // Without a chat room only a local recording can take the title, as the library can keep it
    // until a room exists. For other items the field stays open with the reason.
    if (!m_work->chatRoomService()) {
        if (!m_source || !m_source->asLocal() || !m_manager) {
            setRenameState(true, m_draftTitle,
                           tr("This recording can be renamed once it has a transcript, which gives it a chat."));
            return;
        }
        // The library shows the title at once; the room rename() makes keeps it.
        m_manager->updateRecordingInfo(m_source->id(), std::nullopt, title);
    }
    // The field closes before the saving starts. The draft is left in place because rename() reads
    // it, to put it back if saving fails.
    setRenameState(false, m_draftTitle, {});
    detached(rename(title), QStringLiteral("Renaming a recording"));
}

QCoro::Task<> RecordingDetailBox::rename(QString title)
{
    QPointer<RecordingDetailBox> self(this);
    QPointer<RecordingWork> model(m_work);
    // Everything needed after the waits is copied now, since the box may be gone or show another
    // item by then. The untrimmed draft is kept so that a failure brings back exactly what was
    // typed.
    const QString typed = m_draftTitle;
    const QString recordingId = m_source ? m_source->id() : QString();
    const bool isLocal = m_source && m_source->asLocal();
    QString failure;
    try {
        if (!model->chatRoomService()) {
            auto following = followOwnRoom(*model, title);
            co_await following;
        }
        // Checked again because the work may have gone during the wait, or the room may not have
        // been bound. An existing room may have been found under another title, so the title is
        // set here as well.
        if (model && model->chatRoomService()) {
            auto renaming = model->chatRoomService()->renameChat(title);
            co_await renaming;
        }
    } catch (const AppError &error) {
        failure = error.description();
    }
    // The outcome belongs to the item that was renamed. If the window now holds other work,
    // reopening the field would put this title and error on the wrong recording.
    if (!self || model != m_work)
        co_return;
    if (!failure.isEmpty()) {
        ConsoleLog::write(QStringLiteral("❌ Rename failed: ") + failure);
        setRenameState(true, typed, tr("The new title could not be saved: %1").arg(failure));
        co_return;
    }
    // The library's row shows the new title without waiting for a refresh.
    if (isLocal && m_manager)
        m_manager->updateRecordingInfo(recordingId, std::nullopt, title);
}

QCoro::Task<> RecordingDetailBox::followOwnRoom(RecordingWork &model, QString title)
{
    // The reference alone would not tell whether the work survived the wait for the room, and
    // bindRoom may have given it a service meanwhile. The title goes into a copy of the recording,
    // so the work's own record is not changed here.
    QPointer<RecordingWork> guard(&model);
    const QString uid = m_session ? m_session->uid() : QString();
    Recording titled = model.recording().value_or(Recording());
    titled.chatTitle = title;
    auto making = RecordingChatRooms::findOrCreateRoom(model.services().store, uid, titled);
    const QString chatId = co_await making;
    // Binding sets the room's service before its first wait (the room's
    // loading and the summary check, which take a while).
    if (guard && !guard->chatRoomService())
        detached(guard->bindChatRoom(chatId), QStringLiteral("Following a recording's new chat room"));
}

void RecordingDetailBox::appear()
{
    // Remembered so that work taken later is prepared at once by holdWork. Until it is set,
    // audioLocated ignores any address it is told of.
    m_appeared = true;
    if (m_work)
        detached(prepareWindow(), QStringLiteral("Preparing the recording window"));
}

// The audio is looked for while the room is bound: binding waits for the
// room's summary check (seconds on the clock for a room without a summary),
// and the player and "Transcribe" need nothing of the room.
QCoro::Task<> RecordingDetailBox::prepareWindow()
{
    QPointer<RecordingDetailBox> self(this);
    QPointer<RecordingWork> model(m_work);
    // A QCoro task starts running when it is called, so binding is already under way when the
    // search for the file begins. Awaiting it here instead would make the player wait for the
    // room.
    auto binding = bindRoom(model);
    // The view model finds the file in the recordings folder and publishes
    // its address; the player follows that (audioLocated).
    auto locating = model->locateAudioFile();
    co_await std::move(locating);
    // Called directly as well as through the signal: work that was already held elsewhere may have
    // known its address all along, in which case no change is reported. A second call for the same
    // address does nothing.
    if (self && model && model == m_work)
        audioLocated();
    co_await std::move(binding);
    // Sent only after both the search and the binding have ended, and only if the window still
    // holds the same work. bindRoom handles AppError itself, so a chat that fails that way does
    // not hold this back.
    if (self && model && model == m_work)
        emit windowPrepared();
}

QCoro::Task<> RecordingDetailBox::bindRoom(QPointer<RecordingWork> model)
{
    try {
        auto binding = model->setupChatRoom(false);
        co_await std::move(binding);
    } catch (const AppError &error) {
        // Without a chat the window still shows what the library knows.
        ConsoleLog::write(QStringLiteral("Chat room set-up failed: ") + error.description());
    }
}

void RecordingDetailBox::audioLocated()
{
    if (!m_appeared || !m_work || !m_player || m_work->audioURL().isEmpty())
        return;
    // Setting up the same file again would disturb a player already in use, so only a new address
    // or a player not yet set up goes further.
    if (m_audioReady && m_player->currentUrl() == m_work->audioURL())
        return;
    m_player->setupAudio(m_work->audioURL(), false, m_work->audioFile());
    setAudioReady(true);
}

void RecordingDetailBox::setAudioReady(bool ready)
{
    if (assignIfChanged(m_audioReady, ready))
        emit audioReadyChanged();
}

void RecordingDetailBox::pausePlayback()
{
    // Safe to call at any stage of a reset, as it does nothing without a player or when the sound
    // is already stopped.
    if (m_player && m_player->isPlaying())
        m_player->pause();
}

} // namespace quorvel

#include "moc_RecordingDetailBox.cpp"
