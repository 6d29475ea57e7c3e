/*
 * Holds the state of the library window: what is listed, selected, searched, loading, awaiting
 * deletion or failed. Changes of filter, search text, manager or session lead to update, which
 * recomputes the shown items and feeds the list and group models. Actions such as importing,
 * deleting and filing run as detached coroutines; those that touch this object after a co_await
 * check a QPointer first, since it may be gone by then. Deleting takes two steps, a request that
 * stores a copy and a confirmation that acts on it. The services have to be set before
 * componentComplete, which takes the manager and store from them.
 */
#include "LibraryViewModel.h"

#include "app/shell/AppServices.h"

#include "app/library/LibraryFilter.h"
#include "app/library/SessionLibraryFollow.h"
#include "app/library/StopAndSave.h"

#include "models/Document.h"
#include "models/Edition.h"
#include "models/NotificationNames.h"
#include "platform/store/StoreError.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/NotificationCenter.h"
#include "services/ActionItemService.h"
#include "services/AuthService.h"
#include "services/ContactService.h"
#include "services/RecordingManager.h"
#include "services/SummaryStore.h"
#include "services/TaskManager.h"
#include "services/TranscriptIndex.h"
#include "transcription/ChunkFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>

#include <algorithm>
#include <iterator>
#include <utility>

namespace quorvel {

namespace {

// Marks a dragged text as one of this library's recordings: dragText puts it in front of the id,
// and dropRecordings skips texts without it.
constexpr QLatin1String dragPrefix{"recording:"};

} // namespace

LibraryViewModel::LibraryViewModel(QObject *parent)
    : QObject(parent)
{
}

void LibraryViewModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    if (m_services)
        observeCommands(m_services->notifications());
    m_importProgress.setImports(m_services ? &m_services->recordings().imports() : nullptr);
    emit servicesChanged();
}

void LibraryViewModel::observeCommands(NotificationCenter &center)
{
    center.addObserver(QString(NotificationNames::toggleRecording), this,
                       [this](const QVariantMap &) { toggleRecording(); });
    center.addObserver(QString(NotificationNames::importAudio), this,
                       [this](const QVariantMap &) { setIsImporting(true); });
    center.addObserver(QString(NotificationNames::refreshLibrary), this, [this](const QVariantMap &userInfo) {
        // The id is noted before the refresh starts, so that the update which brings the recording
        // in can select it. A notification without the key gives an empty string, which
        // selectWhenListed ignores.
        selectWhenListed(userInfo.value(NotificationNames::savedRecordingIdKey).toString());
        refreshLibrary();
    });
    center.addObserver(QString(NotificationNames::focusSearch), this,
                       [this](const QVariantMap &) { emit focusSearchRequested(); });
}

void LibraryViewModel::componentComplete()
{
    if (!m_services)
        return;
    // A manager or store that was set before this point is kept; the services fill in just what is
    // absent.
    if (!m_manager)
        setManager(&m_services->recordings());
    if (!m_store)
        setStore(&m_services->store());
}

void LibraryViewModel::setStore(store::DocumentStore *store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &store::DocumentStore::busyChanged, this, &LibraryViewModel::followStoreState);
        connect(m_store, &store::DocumentStore::loginRefusedChanged, this, &LibraryViewModel::followStoreState);
        connect(m_store, &store::DocumentStore::waitReasonChanged, this, &LibraryViewModel::followStoreState);
    }
    // Called once by hand, because the new store may already be busy, and because a notice left
    // from the former store has to go.
    followStoreState();
}

// The store's state comes in several signals (busy, refused, the reason):
// the notice changes once per change the window can show.
void LibraryViewModel::followStoreState()
{
    const std::pair<QString, bool> shown{storeNotice(), canSignInAgain()};
    if (shown == m_shownStoreState)
        return;
    m_shownStoreState = shown;
    emit storeNoticeChanged();
}

// The first case that fits wins. A store that is not busy gives no notice, whatever its last
// reason was. A refused sign-in comes before the wait reason, as waiting does not help there.
// Unavailable is put down to the server only when a server address is set; otherwise it ends in
// the general text. With no reason at all, that text loses its trailing blank through trimmed.
QString LibraryViewModel::storeNotice() const
{
    if (!m_store || !m_store->isBusy())
        return QString();
    if (canSignInAgain())
        return tr("This computer's sign-in to the server was refused: it was ended or disabled. "
                  "The library shows changes again once you sign in again.");
    const std::optional<AppError> reason = m_store->waitReason();
    if (reason && store::StoreError::isFileInUse(*reason))
        return tr("The library is waiting for the store, which another program is using.");
    // Out of reach or silent: the way to the shared server.
    if (m_services && m_services->serverAddress() && reason
        && store::StoreError::is(*reason, store::StoreError::Unavailable))
        return tr("The library is waiting for the server, which cannot be reached right now.");
    // Anything else (the disk full, the store's file unreadable, the server
    // failing), in its own words.
    return tr("The library is waiting for the store. %1").arg(reason ? reason->description() : QString()).trimmed();
}

bool LibraryViewModel::canSignInAgain() const
{
    return m_store && m_store->isLoginRefused();
}

void LibraryViewModel::setManager(RecordingManager *manager)
{
    if (m_manager == manager)
        return;
    // Needs both the former and the new manager, so it has to run before m_manager is overwritten.
    followRecordingManager(m_manager, manager, this, &LibraryViewModel::update, &LibraryViewModel::update);
    m_manager = manager;
    emit managerChanged();
    update();
}

void LibraryViewModel::setSession(AccountSession *session)
{
    if (m_session == session)
        return;
    // Signals from the session's two services are connected apart from those of the session
    // itself, so disconnecting the session alone would leave them running into this object.
    if (m_session) {
        disconnect(m_session, nullptr, this, nullptr);
        disconnect(m_session->actionItemService(), nullptr, this, nullptr);
        disconnect(m_session->transcriptIndex(), nullptr, this, nullptr);
    }
    followSessionLibrary(m_session, session, this, &LibraryViewModel::update);
    m_session = session;
    m_list.setSession(session);
    if (m_session) {
        connect(m_session, &AccountSession::profileChanged, this, &LibraryViewModel::userChanged);
        connect(m_session->actionItemService(), &ActionItemService::actionItemsChanged, this,
                &LibraryViewModel::libraryChanged);
        connect(m_session->transcriptIndex(), &TranscriptIndex::transcriptsChanged, this,
                &LibraryViewModel::followTranscripts);
        // For the rows' "Share with…" menu, before the contacts panel is ever shown.
        detached(m_session->contactService()->loadContacts(), QStringLiteral("Loading the contacts"));
    }
    // Also sent when the session becomes null: the user's name and email are empty from then on,
    // and the view has to read them again.
    emit sessionChanged();
    emit userChanged();
    update();
}

QString LibraryViewModel::productName() const
{
    return Environment::current().appInfo().productName();
}

QString LibraryViewModel::userName() const
{
    return m_session ? m_session->userName() : QString();
}

QString LibraryViewModel::userEmail() const
{
    return m_session ? m_session->userEmail() : QString();
}

const QList<RecordingSource> &LibraryViewModel::libraryItems() const
{
    // The function returns a reference, so the fallback has to be static; a local list would be
    // gone before the caller could read it.
    static const QList<RecordingSource> none;
    return m_manager ? m_manager->recordingSources() : none;
}

RemoteRecordingLookup LibraryViewModel::remotes() const
{
    return m_manager ? RemoteRecordingLookup(m_manager->remoteRecordingsCache(), m_manager->remoteRecordings())
                     : RemoteRecordingLookup();
}

// Recomputes what the list shows from the store, the filter and the search
// text, and hands it to the list model, which applies it row by row.
void LibraryViewModel::update()
{
    const RemoteRecordingLookup lookup = remotes();
    const QHash<QString, QString> &summaries =
        m_session ? m_session->summaryStore()->summaries() : SummaryStore::noSummaries();
    const std::optional<QString> groupId =
        m_filter == Filter::Group ? std::optional<QString>(m_filterGroupId) : std::nullopt;
    TranscriptIndex *transcripts = m_session ? m_session->transcriptIndex() : nullptr;
    // The index is told of the current items before the filter searches it.
    if (transcripts)
        transcripts->follow(libraryItems());
    // selectedRow and selectRow count in m_shown, so a row number is a position in the narrowed
    // list and not in the library. When no list is shown, m_shown is emptied and no row is valid.
    m_shown = showsList() ? LibraryFilter::apply(libraryItems(), groupId, m_searchText, lookup, summaries,
                                                 transcripts ? &transcripts->index() : nullptr)
                          : QList<RecordingSource>();
    m_list.setItems(m_shown, lookup);
    // The groups get the whole library instead of m_shown, so a search or a chosen filter does not
    // change what they are built from.
    m_groupList.setGroups(m_session ? m_session->taskManager()->tasks() : QList<JobTask>(), libraryItems());
    // Tried after each recompute, since an awaited recording may have arrived with it.
    selectAwaitedItem();
    emit libraryChanged();
}

void LibraryViewModel::selectWhenListed(const QString &id)
{
    if (id.isEmpty())
        return;
    // One id is awaited at a time; a later one replaces it. The attempt below serves a recording
    // that is listed already.
    m_awaitedSelection = id;
    selectAwaitedItem();
}

void LibraryViewModel::selectAwaitedItem()
{
    // Searches the whole library, so the item is selected even when the current filter hides it.
    // The awaited id is emptied before setSelection runs: it is used once, and later updates do
    // not pull the selection back to it after the person has moved on.
    if (!m_awaitedSelection.isEmpty() && findItem(m_awaitedSelection))
        setSelection(std::exchange(m_awaitedSelection, QString()));
}

void LibraryViewModel::selectFilter(Filter filter)
{
    if (filter == Filter::Group)
        return; // a group is chosen with its id
    if (m_filter == filter)
        return;
    m_filter = filter;
    m_filterGroupId.clear();
    emit filterChanged();
    update();
}

void LibraryViewModel::selectGroup(const QString &groupId)
{
    // Both parts have to match: going from one group to another keeps the filter kind and changes
    // only the id, and must still pass.
    if (m_filter == Filter::Group && m_filterGroupId == groupId)
        return;
    m_filter = Filter::Group;
    m_filterGroupId = groupId;
    emit filterChanged();
    update();
}

void LibraryViewModel::setSearchText(const QString &text)
{
    if (!assignIfChanged(m_searchText, text))
        return;
    emit searchTextChanged();
    update();
}

void LibraryViewModel::setSelection(const QString &id)
{
    if (!assignIfChanged(m_selection, id))
        return;
    // The selection does not affect which items are shown, so signals are enough here and update
    // is not run.
    emit selectionChanged();
    emit libraryChanged();
}

int LibraryViewModel::selectedRow() const
{
    if (m_selection.isEmpty())
        return -1;
    // Gives -1 too when the selected item exists but is filtered out. With a, b and c shown and c
    // selected the row is 2; once a search leaves only a, it is -1 while m_selection still holds
    // c.
    const auto found = std::find_if(m_shown.cbegin(), m_shown.cend(),
                                    [&](const RecordingSource &item) { return item.id() == m_selection; });
    return found == m_shown.cend() ? -1 : int(std::distance(m_shown.cbegin(), found));
}

void LibraryViewModel::selectRow(int row)
{
    // Rows outside the shown list, -1 for no row included, leave the selection alone.
    if (row >= 0 && row < m_shown.size())
        setSelection(m_shown.at(row).id());
}

int LibraryViewModel::allCount() const
{
    // Counts the whole library, so a search does not change this number.
    return int(libraryItems().size());
}

int LibraryViewModel::actionItemsCount() const
{
    return m_session ? m_session->actionItemService()->pendingCount() : 0;
}

QVariantList LibraryViewModel::groups() const
{
    QVariantList rows;
    for (const GroupListRow &group : m_groupList.groupRows()) {
        rows.append(QVariantMap{{QStringLiteral("id"), group.groupId},
                                {QStringLiteral("name"), group.name},
                                {QStringLiteral("count"), group.count}});
    }
    return rows;
}

QString LibraryViewModel::groupsHeader() const
{
    return groupNounPlural();
}

QString LibraryViewModel::newGroupTitle() const
{
    return tr("New %1").arg(groupNounSingular());
}

QString LibraryViewModel::groupSymbol() const
{
    return isLectureEdition() ? QStringLiteral("books.vertical") : QStringLiteral("folder");
}

bool LibraryViewModel::editsSchedules()
{
    return isLectureEdition();
}

std::optional<JobTask> LibraryViewModel::findGroup(const QString &id) const
{
    if (!m_session)
        return std::nullopt;
    for (const JobTask &group : m_session->taskManager()->tasks()) {
        if (group.id == id)
            return group;
    }
    return std::nullopt;
}

QString LibraryViewModel::contentTitle() const
{
    switch (m_filter) {
    case Filter::All:
        return QStringLiteral("All Recordings");
    case Filter::ActionItems:
        return QStringLiteral("Action Items");
    case Filter::Contacts:
        return QStringLiteral("Contacts");
    case Filter::Group:
        break;
    }
    // Only the group filter gets here. The chosen group may no longer be listed, or there may be
    // no session, and then the general word for groups stands in for its name.
    const std::optional<JobTask> group = findGroup(m_filterGroupId);
    return group ? group->name : groupNounPlural();
}

QString LibraryViewModel::contentSubtitle() const
{
    // Counts the narrowed list: with 40 recordings and a search that leaves 3, the number is 3.
    return showsList() ? localized(QStringLiteral("%n recording(s)"), int(m_shown.size())) : QString();
}

QString LibraryViewModel::emptyTitle() const
{
    return m_searchText.isEmpty() ? tr("No recordings yet") : tr("No results");
}

QString LibraryViewModel::emptyDescription() const
{
    return m_searchText.isEmpty() ? tr("Press Ctrl+N to record, or drop an audio file here.")
                                  : tr("Try a different search.");
}

QString LibraryViewModel::emptySymbol() const
{
    return m_searchText.isEmpty() ? QStringLiteral("waveform") : QStringLiteral("magnifyingglass");
}

bool LibraryViewModel::showsProgress() const
{
    // A refresh of a library that already has items shows no progress, so the list stays readable
    // meanwhile.
    return isLoading() && libraryItems().isEmpty();
}

// Returns a copy, so that a caller can hold the item across a co_await while the manager's list
// changes. An id that is not listed gives no value.
std::optional<RecordingSource> LibraryViewModel::findItem(const QString &id) const
{
    for (const RecordingSource &item : libraryItems()) {
        if (item.id() == id)
            return item;
    }
    return std::nullopt;
}

std::optional<RecordingSource> LibraryViewModel::selectedItem() const
{
    // m_selection is kept while no list is shown, so the item is selected again when the list
    // returns. It is looked up in the whole library, so a search that hides its row does not empty
    // the result.
    if (!showsList() || m_selection.isEmpty())
        return std::nullopt;
    return findItem(m_selection);
}

QString LibraryViewModel::detailTitle() const
{
    switch (m_filter) {
    case Filter::ActionItems:
        return QStringLiteral("Action Items");
    case Filter::Contacts:
        return QStringLiteral("Contacts");
    default:
        return productName();
    }
}

QString LibraryViewModel::detailSymbol() const
{
    switch (m_filter) {
    case Filter::ActionItems:
        return QStringLiteral("checklist");
    case Filter::Contacts:
        return QStringLiteral("person.2");
    default:
        return isLectureEdition() ? QStringLiteral("graduationcap.fill") : QStringLiteral("waveform");
    }
}

QString LibraryViewModel::detailDescription() const
{
    switch (m_filter) {
    case Filter::ActionItems:
        return tr("Tick items off as you complete them. They sync with your other devices.");
    case Filter::Contacts:
        return tr("Add people by email, then share recordings with them from the recording's context menu.");
    default:
        return tr("Select a recording to read its summary and transcript.");
    }
}

void LibraryViewModel::setIsImporting(bool value)
{
    if (assignIfChanged(m_isImporting, value))
        emit isImportingChanged();
}

void LibraryViewModel::setIsDropTargeted(bool value)
{
    if (assignIfChanged(m_isDropTargeted, value))
        emit isDropTargetedChanged();
}

bool LibraryViewModel::requestDelete(const QString &id)
{
    const std::optional<RecordingSource> item = findItem(id);
    if (!item)
        return false;
    // A copy is stored, so the confirmation acts on the item that was asked about even if the
    // selection or the library changes in between. A second request replaces the first.
    m_pendingDelete = item;
    emit pendingDeleteChanged();
    return true;
}

QString LibraryViewModel::transcriptOf(const QString &id) const
{
    const std::optional<RecordingSource> item = findItem(id);
    if (!item)
        return {};
    const QString own = item->transcriptText(remotes()).value_or(QString());
    // The item's own text wins. The index is asked only when that is empty and there is a session;
    // an empty result means that no transcript is known.
    if (!own.isEmpty() || !m_session)
        return own;
    return m_session->transcriptIndex()->transcript(id).value_or(QString());
}

// Transcripts only narrow a search: without one the list stays as it is.
void LibraryViewModel::followTranscripts()
{
    if (!m_searchText.trimmed().isEmpty())
        update();
}

void LibraryViewModel::copyTranscript(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void LibraryViewModel::requestDeleteSelection()
{
    // An item hidden by the search or filter has no row, so it cannot be deleted through a
    // selection the person no longer sees.
    if (selectedRow() >= 0)
        requestDelete(m_selection);
}

void LibraryViewModel::confirmDelete()
{
    if (!m_pendingDelete)
        return;
    // Emptied before the signal goes out, so listeners find nothing pending and a second
    // confirmation returns at the check above.
    const RecordingSource item = *std::exchange(m_pendingDelete, std::nullopt);
    emit pendingDeleteChanged();
    // The selection is dropped before the deletion starts and is not restored if that fails.
    if (m_selection == item.id())
        setSelection({});
    detached(deleteItem(item), QStringLiteral("Deleting a recording"));
}

void LibraryViewModel::cancelDelete()
{
    if (!m_pendingDelete)
        return;
    m_pendingDelete.reset();
    emit pendingDeleteChanged();
}

bool LibraryViewModel::requestDeleteGroup(const QString &groupId)
{
    const std::optional<JobTask> group = findGroup(groupId);
    if (!group)
        return false;
    // Works like requestDelete: the copy waits here until it is confirmed, cancelled or replaced
    // by another request.
    m_groupToDelete = group;
    emit groupToDeleteChanged();
    return true;
}

QString LibraryViewModel::groupDeleteTitle() const
{
    return tr("Delete this %1?").arg(groupNounSingular().toLower());
}

void LibraryViewModel::confirmDeleteGroup()
{
    if (!m_groupToDelete)
        return;
    const JobTask group = *std::exchange(m_groupToDelete, std::nullopt);
    emit groupToDeleteChanged();
    // Leaves the group's filter first; otherwise the list would stay narrowed to the id of a group
    // that is being removed.
    if (m_filter == Filter::Group && m_filterGroupId == group.id)
        selectFilter(Filter::All);
    detached(deleteGroup(group), QStringLiteral("Deleting a group"));
}

void LibraryViewModel::cancelDeleteGroup()
{
    if (!m_groupToDelete)
        return;
    m_groupToDelete.reset();
    emit groupToDeleteChanged();
}

// Empty texts stand for no failure, which is how dismissFailure clears it. importFile reads both
// fields back to see whether its alert is still up.
void LibraryViewModel::showFailure(const QString &title, const QString &message)
{
    m_failureTitle = title;
    m_failureMessage = message;
    emit failureChanged();
}

void LibraryViewModel::dismissFailure()
{
    showFailure({}, {});
}

void LibraryViewModel::importFiles(const QList<QUrl> &urls)
{
    // Each file gets its own coroutine, so one that fails does not stop the others.
    for (const QUrl &url : urls)
        detached(importFile(url), QStringLiteral("Importing a file"));
}

bool LibraryViewModel::dropFiles(const QList<QUrl> &urls)
{
    setIsDropTargeted(false);
    QList<QUrl> files;
    // URLs that are not local files are left out. One file dropped together with a web link is
    // imported, and the result is true; a web link alone gives false.
    std::copy_if(urls.cbegin(), urls.cend(), std::back_inserter(files),
                 [](const QUrl &url) { return url.isLocalFile(); });
    importFiles(files);
    return !files.isEmpty();
}

bool LibraryViewModel::dropRecordings(const QStringList &texts, const QString &groupId)
{
    bool accepted = false;
    // An empty id means no group, so dropping there takes a recording out of the group it was in.
    const std::optional<QString> group = groupId.isEmpty() ? std::nullopt : std::optional<QString>(groupId);
    for (const QString &text : texts) {
        if (!text.startsWith(dragPrefix))
            continue;
        // For "recording:abc" the ten characters of the prefix are cut off and "abc" is looked up.
        // Ids that are not listed are passed over, and one known recording is enough to accept the
        // drop.
        if (const std::optional<RecordingSource> item = findItem(text.mid(dragPrefix.size()))) {
            accepted = true;
            detached(assignToGroup(*item, group), QStringLiteral("Filing a recording"));
        }
    }
    return accepted;
}

QString LibraryViewModel::dragText(const QString &id)
{
    return dragPrefix + id;
}

void LibraryViewModel::toggleRecording()
{
    if (!m_manager || !m_services)
        return;
    // The manager is asked at the moment of the command, so no second flag kept here can get out
    // of step with it.
    if (m_manager->isRecording())
        stopAndSave(*m_manager, m_services->notifications());
    else
        m_manager->startRecording();
}

void LibraryViewModel::appear()
{
    detached(refresh(false), QStringLiteral("Loading the library"));
}

void LibraryViewModel::refreshLibrary()
{
    detached(refresh(true), QStringLiteral("Refreshing the library"));
}

void LibraryViewModel::signOut()
{
    if (m_services)
        m_services->auth().signOut();
}

void LibraryViewModel::beginLoading()
{
    // A count instead of a flag, because refreshes can overlap: with two running, the first to end
    // takes it from 2 to 1 and the other is still counted.
    ++m_loadingCount;
    emit libraryChanged();
}

void LibraryViewModel::endLoading()
{
    --m_loadingCount;
    emit libraryChanged();
}

QCoro::Task<> LibraryViewModel::refresh(bool force)
{
    if (!m_manager)
        co_return;
    QPointer<LibraryViewModel> self(this);
    // Has to stay paired with the guard below. An early return placed between the two would leave
    // the count raised for good.
    beginLoading();
    // Cleared however the refresh ends, a thrown failure included.
    const auto loaded = qScopeGuard([self] {
        // The guard runs when the coroutine ends, which may be after this object is destroyed,
        // hence the captured QPointer instead of this.
        if (self)
            self->endLoading();
    });
    auto refreshing = m_manager->refreshRecordings(false, force);
    co_await refreshing;
}

// The URL is taken by value because the coroutine outlives the call: a reference into the list
// that importFiles loops over could dangle after the first suspension.
QCoro::Task<> LibraryViewModel::importFile(QUrl url)
{
    if (!m_manager || !m_services)
        co_return;
    QPointer<LibraryViewModel> self(this);
    // Carries the outcome out of the catch block, where co_await is not allowed. It stays empty
    // after a success and after a cancelled import, and both go on to the refresh at the end.
    QString failure;
    try {
        auto importing = importByKind(url.toLocalFile());
        co_await std::move(importing);
    } catch (const AppError &error) {
        // A cancelled import is what the person asked for: no alert.
        if (!DocumentManager::isCancellation(error))
            failure = error.description();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        ConsoleLog::write(QStringLiteral("❌ Import failed: ") + failure);
        // Imports run side by side: a failure while the alert is up joins
        // it, so that none goes unread.
        const QString title = tr("Import failed");
        // Joined only under the same title: with "a" on show and "b" failing next, the message
        // becomes both, one per line. An alert with another title is replaced.
        const bool showing = m_failureTitle == title && !m_failureMessage.isEmpty();
        showFailure(title, showing ? m_failureMessage + QLatin1Char('\n') + failure : failure);
        co_return;
    }
    auto refreshing = refresh(true);
    co_await refreshing;
}

QCoro::Task<> LibraryViewModel::importByKind(QString path)
{
    // m_services and m_manager are used without a test here, as importFile has checked them just
    // before the call. A thrown AppError passes through the co_await to the catch there.
    if (studyDocumentType(path)) {
        const QString uid = m_session ? m_session->uid() : QString();
        auto importing = m_services->documents().importStudyDocument(uid, path, false);
        co_await std::move(importing);
    } else {
        auto importing = m_manager->importAudioFile(path);
        co_await std::move(importing);
    }
}

QCoro::Task<> LibraryViewModel::deleteItem(RecordingSource item)
{
    if (!m_manager)
        co_return;
    QPointer<LibraryViewModel> self(this);
    QString failure;
    try {
        auto deleting = m_manager->deleteRecording(item);
        co_await deleting;
    } catch (const AppError &error) {
        failure = error.description();
    }
    // Done only after a successful deletion, since a recording that could not be deleted still
    // needs its chunk files. It uses nothing of this object, so it also runs when the window is
    // gone.
    if (failure.isEmpty() && item.kind() == RecordingSource::Kind::local)
        ChunkFolder::removeOfRecording(item.recordingInfo().fileName); // the chunk files of its runs go with it
    if (self && !failure.isEmpty())
        showFailure(tr("Could not delete the recording"), failure);
}

QCoro::Task<> LibraryViewModel::deleteGroup(JobTask group)
{
    if (!m_session)
        co_return;
    // A failure leaves the group listed by the live query; nothing to show.
    try {
        // After this co_await nothing of the object is touched, so no QPointer is needed here.
        auto deleting = m_session->taskManager()->deleteTask(group);
        co_await deleting;
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("❌ Error deleting group: ") + error.description());
    }
}

QCoro::Task<> LibraryViewModel::assignToGroup(RecordingSource item, std::optional<QString> groupId)
{
    if (!m_session)
        co_return;
    QPointer<LibraryViewModel> self(this);
    TaskManager *groups = m_session->taskManager();
    // Filing reports nothing: the item keeps its group and the list is
    // refreshed either way.
    try {
        // The pointers below lead into item, which is the coroutine's own copy, so they stay valid
        // while the filing is awaited. The item's present termId is passed along in each case,
        // with only the group taken from the drop.
        if (const Recording *local = item.asLocal()) {
            auto filing = groups->assignRecording(*local, groupId, local->termId);
            co_await filing;
        } else if (const RemoteRecording *remote = item.asRemote()) {
            auto filing = groups->assignChatRoom(*remote, groupId, remote->termId);
            co_await filing;
        } else if (const Document *document = item.asDocument()) {
            auto filing = groups->updateDocumentMetadata(document->chatId, groupId, document->termId);
            co_await filing;
        }
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("❌ Error filing a recording: ") + error.description());
    }
    if (!self)
        co_return;
    auto refreshing = refresh(true);
    co_await refreshing;
}

} // namespace quorvel

#include "moc_LibraryViewModel.cpp"
