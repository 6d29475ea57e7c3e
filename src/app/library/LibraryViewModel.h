#pragma once

#include "app/groups/GroupListModel.h"
#include "app/library/ImportProgressModel.h"
#include "app/library/RecordingListModel.h"

#include "models/JobTask.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecordingLookup.h"
#include "platform/store/DocumentStore.h"
#include "services/AccountSession.h"
#include "services/RecordingManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>
#include <utility>

namespace quorvel {

class AppServices;
class NotificationCenter;

// The library window's state: the sidebar choice (all recordings, the action
// items, the contacts or one group), the search text, the selected item,
// the list those give (`list`, changed row by row), the titles, counts and
// placeholders of the three columns, the delete confirmations of a
// recording and of a group, importing (the picker, drops of files) and
// filing by drops of "recording:<id>" texts, and the menu commands the
// window answers. Testable without a screen; the view only lays it out.
//
// The selection is kept while the filter or the search hides its item; the
// detail column keeps showing it while the library still has it.
class LibraryViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
    Q_PROPERTY(quorvel::RecordingListModel *list READ list CONSTANT)
    // The recordings store the window shows, handed to the recording window.
    Q_PROPERTY(quorvel::RecordingManager *manager READ manager NOTIFY managerChanged)

    Q_PROPERTY(Filter filter READ filter NOTIFY filterChanged)
    Q_PROPERTY(QString filterGroupId READ filterGroupId NOTIFY filterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // The selected item's row in `list`; -1 while the list does not show it.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY libraryChanged)

    Q_PROPERTY(int allCount READ allCount NOTIFY libraryChanged)
    Q_PROPERTY(int actionItemsCount READ actionItemsCount NOTIFY libraryChanged)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY libraryChanged)
    // The same groups as a list model, changed row by row, for the sidebar.
    Q_PROPERTY(quorvel::GroupListModel *groupList READ groupList CONSTANT)
    Q_PROPERTY(QString groupsHeader READ groupsHeader CONSTANT)
    Q_PROPERTY(QString newGroupTitle READ newGroupTitle CONSTANT)
    Q_PROPERTY(QString groupSymbol READ groupSymbol CONSTANT)
    Q_PROPERTY(bool editsSchedules READ editsSchedules CONSTANT)

    Q_PROPERTY(QString contentTitle READ contentTitle NOTIFY libraryChanged)
    Q_PROPERTY(QString contentSubtitle READ contentSubtitle NOTIFY libraryChanged)
    Q_PROPERTY(bool showsList READ showsList NOTIFY filterChanged)
    Q_PROPERTY(bool isListEmpty READ isListEmpty NOTIFY libraryChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY searchTextChanged)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY searchTextChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY searchTextChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY libraryChanged)

    Q_PROPERTY(bool hasSelectedItem READ hasSelectedItem NOTIFY libraryChanged)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY libraryChanged)
    Q_PROPERTY(QString detailSymbol READ detailSymbol NOTIFY libraryChanged)
    Q_PROPERTY(QString detailDescription READ detailDescription NOTIFY libraryChanged)

    Q_PROPERTY(bool isImporting READ isImporting WRITE setIsImporting NOTIFY isImportingChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setIsDropTargeted NOTIFY isDropTargetedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY libraryChanged)
    Q_PROPERTY(bool hasPendingDelete READ hasPendingDelete NOTIFY pendingDeleteChanged)
    Q_PROPERTY(bool hasGroupToDelete READ hasGroupToDelete NOTIFY groupToDeleteChanged)
    Q_PROPERTY(QString groupDeleteTitle READ groupDeleteTitle CONSTANT)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY failureChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged)
    Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY storeNoticeChanged)
    // The document imports under way, a row each with its Cancel.
    Q_PROPERTY(quorvel::ImportProgressModel *importProgress READ importProgress CONSTANT)
    // The server refused this computer's login: signing out leads to the sign-in screen.
    Q_PROPERTY(bool canSignInAgain READ canSignInAgain NOTIFY storeNoticeChanged)
public:
    enum class Filter { All, ActionItems, Contacts, Group };
    Q_ENUM(Filter)

    explicit LibraryViewModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    QString productName() const;
    AccountSession *session() const { return m_session; }
    void setSession(AccountSession *session);
    QString userName() const;
    QString userEmail() const;
    RecordingListModel *list() { return &m_list; }

    // The recordings store the window shows; the shared one when a view
    // made this model and set none.
    void setManager(RecordingManager *manager);
    RecordingManager *manager() const { return m_manager; }
    // The document store whose waits for another program the window
    // mentions; the shared one when a view made this model and set none.
    void setStore(store::DocumentStore *store);

    Filter filter() const { return m_filter; }
    QString filterGroupId() const { return m_filterGroupId; }
    Q_INVOKABLE void selectFilter(quorvel::LibraryViewModel::Filter filter);
    Q_INVOKABLE void selectGroup(const QString &groupId);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // The selected item's id; empty for none.
    QString selection() const { return m_selection; }
    void setSelection(const QString &id);
    int selectedRow() const;
    // Selects the item the list shows in `row` (the arrow keys); a row out
    // of range changes nothing.
    Q_INVOKABLE void selectRow(int row);

    // The items the list shows, in the library's order.
    const QList<RecordingSource> &shownItems() const { return m_shown; }
    int allCount() const;
    int actionItemsCount() const;
    // One entry per group with an id: {id, name, count}.
    QVariantList groups() const;
    GroupListModel *groupList() { return &m_groupList; }
    QString groupsHeader() const;
    QString newGroupTitle() const;
    QString groupSymbol() const;
    // Whether a group's menu offers "Edit Schedule…" (the lecture edition).
    static bool editsSchedules();

    QString contentTitle() const;
    QString contentSubtitle() const;
    bool showsList() const { return m_filter == Filter::All || m_filter == Filter::Group; }
    bool isListEmpty() const { return m_shown.isEmpty(); }
    QString emptyTitle() const;
    QString emptyDescription() const;
    QString emptySymbol() const;
    bool showsProgress() const;

    bool hasSelectedItem() const { return selectedItem().has_value(); }
    QString detailTitle() const;
    QString detailSymbol() const;
    QString detailDescription() const;

    bool isImporting() const { return m_isImporting; }
    void setIsImporting(bool value);
    bool isDropTargeted() const { return m_isDropTargeted; }
    void setIsDropTargeted(bool value);
    bool isLoading() const { return m_loadingCount > 0; }

    // Asks to delete the library item `id`; false when there is none.
    Q_INVOKABLE bool requestDelete(const QString &id);
    // The transcript of item `id` as "Copy Transcript" copies it: its own
    // (a document's text, a cloud copy's), else the one of its chat room
    // (the session's TranscriptIndex); empty when it has none.
    Q_INVOKABLE QString transcriptOf(const QString &id) const;
    // Puts `text` on the clipboard as plain text, replacing what was there.
    Q_INVOKABLE static void copyTranscript(const QString &text);
    // The Delete key: asks about the selected item when the list shows it.
    Q_INVOKABLE void requestDeleteSelection();
    bool hasPendingDelete() const { return m_pendingDelete.has_value(); }
    const std::optional<RecordingSource> &pendingDelete() const { return m_pendingDelete; }
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    Q_INVOKABLE bool requestDeleteGroup(const QString &groupId);
    bool hasGroupToDelete() const { return m_groupToDelete.has_value(); }
    QString groupDeleteTitle() const;
    Q_INVOKABLE void confirmDeleteGroup();
    Q_INVOKABLE void cancelDeleteGroup();

    // The alert of the last failed import or deletion; empty when none.
    QString failureTitle() const { return m_failureTitle; }
    QString failureMessage() const { return m_failureMessage; }
    Q_INVOKABLE void dismissFailure();

    // A short notice while the store waits for a file another program holds;
    // empty otherwise.
    QString storeNotice() const;
    ImportProgressModel *importProgress() { return &m_importProgress; }
    bool canSignInAgain() const;

    // Imports each local file on its own, and at once: one failure (its
    // alert names the file) stops none of the others; the list refreshes
    // after each success.
    Q_INVOKABLE void importFiles(const QList<QUrl> &urls);
    // A drop on the window: its local files are imported. False (refused)
    // when it carries none.
    Q_INVOKABLE bool dropFiles(const QList<QUrl> &urls);
    // A drop on a sidebar row: each "recording:<id>" text naming a library
    // item files it under `groupId` (empty: no group). False when none did.
    Q_INVOKABLE bool dropRecordings(const QStringList &texts, const QString &groupId);
    // What a dragged row carries.
    Q_INVOKABLE static QString dragText(const QString &id);

    // Starts recording, or stops the running recording.
    Q_INVOKABLE void toggleRecording();
    // The start task: an unforced refresh (the store may answer from cache).
    Q_INVOKABLE void appear();
    // A forced refresh.
    Q_INVOKABLE void refreshLibrary();
    Q_INVOKABLE void signOut();

    void classBegin() override { }
    void componentComplete() override;

signals:
    void servicesChanged();
    void managerChanged();
    void sessionChanged();
    void userChanged();
    void filterChanged();
    void searchTextChanged();
    void selectionChanged();
    void libraryChanged();
    void isImportingChanged();
    void isDropTargetedChanged();
    void pendingDeleteChanged();
    void groupToDeleteChanged();
    void failureChanged();
    void storeNoticeChanged();
    // Ctrl+F: the view puts the keyboard focus into the search field.
    void focusSearchRequested();

private:
    void followStoreState();
    void observeCommands(NotificationCenter &center);
    void update();
    void followTranscripts();
    RemoteRecordingLookup remotes() const;
    const QList<RecordingSource> &libraryItems() const;
    std::optional<RecordingSource> findItem(const QString &id) const;
    // Selects `id` now if the library lists it, else once it does.
    void selectWhenListed(const QString &id);
    void selectAwaitedItem();
    std::optional<RecordingSource> selectedItem() const;
    std::optional<JobTask> findGroup(const QString &id) const;
    void showFailure(const QString &title, const QString &message);
    void beginLoading();
    void endLoading();

    QCoro::Task<> refresh(bool force);
    QCoro::Task<> importFile(QUrl url);
    // PDF, text and Markdown files become study documents; every other file
    // goes to the audio import.
    QCoro::Task<> importByKind(QString path);
    QCoro::Task<> deleteItem(RecordingSource item);
    QCoro::Task<> deleteGroup(JobTask group);
    QCoro::Task<> assignToGroup(RecordingSource item, std::optional<QString> groupId);

    QPointer<AccountSession> m_session;
    QPointer<RecordingManager> m_manager;
    QPointer<store::DocumentStore> m_store;
    std::pair<QString, bool> m_shownStoreState; // the notice and canSignInAgain last told
    RecordingListModel m_list;
    GroupListModel m_groupList;
    QList<RecordingSource> m_shown;
    Filter m_filter = Filter::All;
    QString m_filterGroupId;
    QString m_searchText;
    QString m_selection;
    // An item to select as soon as the library lists it (a recording just saved).
    QString m_awaitedSelection;
    bool m_isImporting = false;
    bool m_isDropTargeted = false;
    int m_loadingCount = 0;
    std::optional<RecordingSource> m_pendingDelete;
    std::optional<JobTask> m_groupToDelete;
    QString m_failureTitle;
    QString m_failureMessage;
    AppServices *m_services = nullptr;
    ImportProgressModel m_importProgress;
};

} // namespace quorvel
