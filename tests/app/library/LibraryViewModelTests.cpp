// The library window's state without a screen: the list for a sidebar
// choice and a search, the selection kept while hidden, the two delete
// confirmations, drops of files and of "recording:<id>" texts, and the menu
// commands.

#include "app/library/LibraryViewModel.h"
#include "app/shell/AppServices.h"
#include "support/HeldThreadPool.h"
#include "support/WithServices.h"

#include "fakes/ScriptedAudioRecorder.h"
#include "models/NotificationNames.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/SqliteConnection.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/NotificationCenter.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"
#include "services/TaskManager.h"
#include "services/UserService.h"
#include "support/AudioFixtures.h"
#include "support/DocumentFixtures.h"
#include "support/FullDisk.h"
#include "support/LibraryItemIds.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

using namespace quorvel;

// Fixture with a signed-in account and a view model wired to the application's services. Tests
// drive the view as the window would and wait for results by running the event loop, since
// refreshes, imports and deletions finish later than the call that starts them. The services,
// manager and store can be swapped one by one for a test's own.
class LibraryViewModelTest : public test::WithServices<AppServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        // Installed before the account exists, so what the tests write afterwards is held to the
        // application's rules from the start.
        installAccessRules(services().store());
        test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                      QStringLiteral("Ada"), QString()));
        // runTask waits for the task to end, so the session handed to the view below is that of
        // the signed-in user.
        test::runTask(services().users().fetchUser());
        m_view = std::make_unique<LibraryViewModel>();
        m_view->setServices(&services());
        m_view->setSession(services().sessions().session());
        m_view->setManager(&services().recordings());
    }
    void TearDown() override
    {
        // The view holds pointers to the services, the session and the manager, so it must go
        // before the base class tears them down.
        m_view.reset();
        WithServices::TearDown();
    }

    LibraryViewModel &view() { return *m_view; }
    RecordingManager &manager() { return services().recordings(); }
    QString inFolder(const QString &name) { return manager().recordingsFolder() + QLatin1Char('/') + name; }

    // Local recordings with these ids, listed, each titled "<id> meeting".
    void putRecordings(const QStringList &ids)
    {
        // The file's base name becomes the recording's id: "alpha.m4a" is listed as "alpha". This
        // is how the tests know their ids beforehand.
        for (const QString &id : ids)
            test::writeSineWav(inFolder(id + QStringLiteral(".m4a")), 8000, 1, 0.5);
        // Listing comes first, because the titles in the next loop are set on recordings the
        // manager already knows.
        test::runTask(manager().refreshRecordings(false, true));
        for (const QString &id : ids)
            manager().updateRecordingInfo(id, std::nullopt, id + QStringLiteral(" meeting"));
    }

    // Adds a group and returns the id found in the group list, or an empty string if it never
    // arrives. It takes the first group listed, so it suits a test that has one group.
    QString addGroup(const QString &name)
    {
        TaskManager &groups = *services().sessions().session()->taskManager();
        JobTask group;
        group.name = name;
        test::runTask(groups.addTask(group));
        EXPECT_TRUE(test::processEventsUntil([&] { return !groups.tasks().isEmpty(); }));
        return groups.tasks().isEmpty() ? QString() : groups.tasks().constFirst().id.value_or(QString());
    }

    QString outsideFile(const QString &name) const { return m_outside.filePath(name); }

private:
    // Holds the files to be imported, apart from the recordings folder, so that what an import
    // leaves there can be told from its source.
    QTemporaryDir m_outside;
    std::unique_ptr<LibraryViewModel> m_view;
};

TEST_F(LibraryViewModelTest, TheSelectionStaysWhileTheFilterOrTheSearchHidesIt)
{
    putRecordings({"alpha", "beta"});
    view().setSelection("alpha");

    // The search is trimmed and ignores case, so this finds "beta meeting" and hides the selected
    // "alpha".
    view().setSearchText("  BETA ");
    EXPECT_EQ(test::idsOf(view().shownItems()), QStringList({"beta"}));
    EXPECT_EQ(view().list()->rowCount(), 1);
    EXPECT_EQ(view().selection(), "alpha");
    EXPECT_TRUE(view().hasSelectedItem()) << "the detail column keeps showing it";

    view().requestDeleteSelection();
    EXPECT_FALSE(view().hasPendingDelete()) << "Delete does nothing for a hidden selection";

    // Contacts has no item to show, but the selected id is kept underneath: going back to All
    // brings "alpha" back without a new choice.
    view().selectFilter(LibraryViewModel::Filter::Contacts);
    EXPECT_FALSE(view().hasSelectedItem()) << "the contacts column shows its placeholder";
    EXPECT_EQ(view().detailTitle(), "Contacts");
    EXPECT_EQ(view().contentSubtitle(), "");
    view().selectFilter(LibraryViewModel::Filter::All);
    EXPECT_EQ(view().selection(), "alpha");
    EXPECT_TRUE(view().hasSelectedItem());
}

TEST_F(LibraryViewModelTest, TheEmptyStateAndTheCountsFollowTheSearchAsTyped)
{
    // The recordings add up over the rows, since nothing is removed between them. The title
    // depends on the search text alone: a single space narrows nothing, so one recording is
    // counted, yet the title is already "No results". The last row gives "No recordings yet"
    // beside two recordings for the same reason.
    const struct
    {
        QStringList recordings;
        QString search;
        const char *title;
        const char *subtitle;
    } cases[] = {
        {{}, "", "No recordings yet", "0 recordings"},
        {{"alpha"}, " ", "No results", "1 recording"},
        {{"alpha"}, "zebra", "No results", "0 recordings"},
        {{"alpha", "beta"}, "", "No recordings yet", "2 recordings"},
    };
    for (const auto &c : cases) {
        putRecordings(c.recordings);
        view().setSearchText(c.search);
        EXPECT_EQ(view().emptyTitle(), c.title) << c.search.toStdString();
        EXPECT_EQ(view().contentSubtitle(), c.subtitle) << c.search.toStdString();
    }
}

TEST_F(LibraryViewModelTest, DeletingAsksFirstAndClearsOnlyItsOwnSelection)
{
    putRecordings({"alpha", "beta"});
    view().setSelection("alpha");

    // Requesting merely marks the item and reports whether it exists; the file is touched no
    // earlier than confirmDelete().
    ASSERT_TRUE(view().requestDelete("beta"));
    view().cancelDelete();
    EXPECT_FALSE(view().hasPendingDelete());
    EXPECT_TRUE(QFile::exists(inFolder("beta.m4a"))) << "cancelled";

    ASSERT_TRUE(view().requestDelete("beta"));
    view().confirmDelete();
    EXPECT_FALSE(view().hasPendingDelete());
    ASSERT_TRUE(test::processEventsUntil([&] { return test::idsOf(view().shownItems()) == QStringList({"alpha"}); }));
    EXPECT_EQ(view().selection(), "alpha") << "deleting another item keeps the selection";
    EXPECT_FALSE(QFile::exists(inFolder("beta.m4a")));

    view().requestDeleteSelection();
    ASSERT_TRUE(view().hasPendingDelete());
    view().confirmDelete();
    // Checked without running the event loop in between, so the selection has to be cleared inside
    // confirmDelete(), not when the list loses the item.
    EXPECT_EQ(view().selection(), "") << "cleared at once";
    EXPECT_FALSE(view().hasSelectedItem());
    ASSERT_TRUE(test::processEventsUntil([&] { return view().shownItems().isEmpty(); }));
    EXPECT_FALSE(view().requestDelete("alpha")) << "no such item any more";
}

TEST_F(LibraryViewModelTest, DeletingTheShownGroupAsksFirstAndShowsAllRecordingsAtOnce)
{
    const QString group = addGroup("Launch");
    ASSERT_FALSE(group.isEmpty());
    view().selectGroup(group);
    EXPECT_EQ(view().contentTitle(), "Launch");
    EXPECT_FALSE(view().requestDeleteGroup("no-such-group"));

    ASSERT_TRUE(view().requestDeleteGroup(group));
    view().cancelDeleteGroup();
    EXPECT_EQ(view().filter(), LibraryViewModel::Filter::Group);

    ASSERT_TRUE(view().requestDeleteGroup(group));
    view().confirmDeleteGroup();
    EXPECT_FALSE(view().hasGroupToDelete());
    // No events have been processed since the confirmation, so the filter must change within the
    // call itself. Otherwise the window would go on showing a group that is being deleted.
    EXPECT_EQ(view().filter(), LibraryViewModel::Filter::All) << "before the deletion completes";
    EXPECT_TRUE(test::processEventsUntil([&] { return view().groups().isEmpty(); }));
}

TEST_F(LibraryViewModelTest, DroppedFilesAreImportedAndAFailureSaysWhy)
{
    test::writeSineWav(outsideFile("talk.wav"), 8000, 1, 0.5);
    QFile notAudio(outsideFile("notes.m4a"));
    // An audio extension over plain text, so the import has to fail on the content and not on the
    // name.
    ASSERT_TRUE(notAudio.open(QIODevice::WriteOnly));
    notAudio.write("plain text");
    notAudio.close();

    view().setIsDropTargeted(true);
    // A web address is not a local file, so the drop is refused as a whole, though it still ends
    // the overlay.
    EXPECT_FALSE(view().dropFiles({QUrl("https://example.org/talk.wav")})) << "no file: refused";
    EXPECT_FALSE(view().isDropTargeted()) << "the overlay goes with the drop";
    EXPECT_TRUE(view().dropFiles({QUrl::fromLocalFile(outsideFile("talk.wav"))}));
    // An import is called by a new UUID, not by its file's name.
    ASSERT_TRUE(test::processEventsUntil([&] {
        const QList<RecordingSource> &shown = view().shownItems();
        return std::any_of(shown.begin(), shown.end(),
                           [](const RecordingSource &item) { return item.recordingInfo().fileName == "talk.wav"; });
    }));

    view().importFiles({QUrl::fromLocalFile(outsideFile("notes.m4a"))});
    // The import runs after importFiles() has returned. An empty failure title means that there is
    // no alert to show.
    ASSERT_TRUE(test::processEventsUntil([&] { return !view().failureTitle().isEmpty(); }));
    EXPECT_EQ(view().failureTitle(), "Import failed");
    EXPECT_TRUE(view().failureMessage().contains("notes.m4a"));
    EXPECT_FALSE(QFile::exists(inFolder("notes.m4a")));
    view().dismissFailure();
    EXPECT_EQ(view().failureTitle(), "");
}

TEST_F(LibraryViewModelTest, DocumentsAudioAndFailuresOfOneImportEachGoTheirWay)
{
    // Five files with two outcomes: the Markdown file, the PDF with text and the audio become
    // items, while the other two fail. The upper-case ".PDF" checks that the extension's case does
    // not matter. In latin1.txt the byte E7 announces a longer UTF-8 sequence that the following
    // "o" breaks off, so the text is not valid UTF-8.
    test::writeFileBytes(outsideFile("Cell notes.md"), "# Cells\nMitochondria make energy.");
    test::writeTextPdf(outsideFile("Week 3.PDF"), {"Entropy"});
    test::writeScannedPdf(outsideFile("scan.pdf"), 1);
    test::writeFileBytes(outsideFile("latin1.txt"), "Le\xe7on");
    test::writeSineWav(outsideFile("talk.wav"), 8000, 1, 0.5);

    view().importFiles({QUrl::fromLocalFile(outsideFile("scan.pdf")), QUrl::fromLocalFile(outsideFile("Cell notes.md")),
                        QUrl::fromLocalFile(outsideFile("latin1.txt")), QUrl::fromLocalFile(outsideFile("Week 3.PDF")),
                        QUrl::fromLocalFile(outsideFile("talk.wav"))});

    // Finds a row by its title and gives an invalid index when there is none, whose data is empty.
    // The search is repeated for each check because a plain QModelIndex must not be kept across
    // changes to the model.
    const auto titled = [this](const QString &title) {
        for (int row = 0; row < view().list()->rowCount(); ++row) {
            const QModelIndex index = view().list()->index(row);
            if (index.data(RecordingListModel::TitleRole).toString() == title)
                return index;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(test::processEventsUntil([&] {
        // Failures are joined by line breaks, so one break means two failures. With three items
        // shown, all five files are then accounted for.
        return titled("Cell notes").isValid() && titled("Week 3").isValid() && view().shownItems().size() == 3
            && view().failureMessage().count(QLatin1Char('\n')) == 1;
    })) << view().failureMessage().toStdString();
    EXPECT_TRUE(titled("Cell notes").data(RecordingListModel::IsDocumentRole).toBool());
    EXPECT_TRUE(titled("Week 3").data(RecordingListModel::IsDocumentRole).toBool());
    // A document has no length, and its duration text is zero rather than blank.
    EXPECT_EQ(titled("Week 3").data(RecordingListModel::DurationTextRole).toString(), "0:00");
    EXPECT_EQ(view().failureTitle(), "Import failed");
    EXPECT_TRUE(view().failureMessage().contains("“scan.pdf”")) << "each failure names its file";
    EXPECT_TRUE(view().failureMessage().contains("“latin1.txt”"));
}

// Each import under way is a row with its Cancel; a cancelled import leaves
// no row, no item and no alert, while a failed one beside it still alerts.
TEST_F(LibraryViewModelTest, AnImportsRowCancelsItWithoutAnAlert)
{
    test::writeTextBombPdf(outsideFile("bomb-text.pdf"), 400);
    ImportProgressModel &progress = *view().importProgress();
    // A row that does not exist gives an invalid index and so an empty text; the helper can be
    // called while rows come and go.
    const auto lineOf = [&](int row) { return progress.index(row).data(ImportProgressModel::LineRole).toString(); };

    view().importFiles({QUrl::fromLocalFile(outsideFile("bomb-text.pdf"))});
    // An import's line begins as "Copying" and later turns to "Reading". Waiting for the second
    // means that the cancel arrives while the document is being read.
    ASSERT_TRUE(test::processEventsUntil([&] { return progress.rowCount() == 1 && lineOf(0).startsWith("Reading"); }));
    EXPECT_EQ(lineOf(0), "Reading “bomb-text.pdf”…");
    // Cancelled by the import's id, not its row, because rows shift when another import ends.
    progress.cancel(progress.index(0).data(ImportProgressModel::ImportIdRole).toString());

    ASSERT_TRUE(test::processEventsUntil([&] { return progress.rowCount() == 0; }));
    test::writeScannedPdf(outsideFile("scan.pdf"), 1);
    // The absence of an alert cannot be waited for, so a second import that is sure to fail
    // provides the event. Its message must begin with its own file's name, with nothing before it
    // from the cancelled import.
    view().importFiles({QUrl::fromLocalFile(outsideFile("scan.pdf"))});
    ASSERT_TRUE(test::processEventsUntil([&] { return !view().failureMessage().isEmpty(); }));
    EXPECT_FALSE(view().failureMessage().contains("bomb-text.pdf")) << view().failureMessage().toStdString();
    EXPECT_TRUE(view().failureMessage().startsWith("“scan.pdf”")) << view().failureMessage().toStdString();
    EXPECT_TRUE(view().shownItems().isEmpty());
}

// While the pointer is over the lines, one that ends stays blank in its
// place, so the Cancel under the pointer stays its own; the blanks go when
// it leaves. The pool's threads are held so that both imports are under way.
TEST_F(LibraryViewModelTest, AnEndedImportsLineKeepsItsPlaceWhileThePointerIsOverTheLines)
{
    test::writeFileBytes(outsideFile("first.md"), "one");
    test::writeFileBytes(outsideFile("second.md"), "two");
    ImportProgressModel &progress = *view().importProgress();
    const auto lineOf = [&](int row) { return progress.index(row).data(ImportProgressModel::LineRole).toString(); };
    // With the pool's threads taken, neither small file can finish before the test has looked at
    // the rows.
    test::HeldThreadPool held;
    view().importFiles({QUrl::fromLocalFile(outsideFile("first.md")), QUrl::fromLocalFile(outsideFile("second.md"))});
    // The result is stored and asserted after release(), so that a failed wait does not leave the
    // test with the threads still held.
    const bool started = test::processEventsUntil([&] { return progress.rowCount() == 2; });
    // Switched on before the cancel: the mode decides what happens to a line at the moment it
    // ends, and without it row 0 would vanish and the second import would move up.
    progress.setHoldingPlaces(true);
    progress.cancel(progress.index(0).data(ImportProgressModel::ImportIdRole).toString());
    held.release();
    ASSERT_TRUE(started);
    // Waits up to five seconds for the released work. The lines are still polled afterwards, as
    // their blanking needs the event loop.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));

    // Row 0 is blank because it was cancelled, row 1 because its import was completed; both keep
    // their places.
    ASSERT_TRUE(test::processEventsUntil([&] { return lineOf(0).isEmpty() && lineOf(1).isEmpty(); }));
    EXPECT_EQ(progress.rowCount(), 2) << "the ended lines stay in place";
    progress.setHoldingPlaces(false);
    // Checked straight after the call, so the blank lines are dropped at once and not on a later
    // event.
    EXPECT_EQ(progress.rowCount(), 0);
}

// An audio import is a line among the documents' in the order they began,
// with its own Cancel: cancelled, it leaves no file, no item and no alert,
// while the document beside it imports as ever. The pool's threads are
// held so that both imports are under way.
TEST_F(LibraryViewModelTest, AnAudioImportIsALineBesideTheDocumentsAndCancelsWithoutAnAlert)
{
    test::writeFileBytes(outsideFile("first.md"), "one");
    test::writeSineWav(outsideFile("talk.wav"), 8000, 1, 0.5);
    ImportProgressModel &progress = *view().importProgress();
    const auto lineOf = [&](int row) { return progress.index(row).data(ImportProgressModel::LineRole).toString(); };
    test::HeldThreadPool held;
    view().importFiles({QUrl::fromLocalFile(outsideFile("first.md")), QUrl::fromLocalFile(outsideFile("talk.wav"))});
    const bool started = test::processEventsUntil([&] { return progress.rowCount() == 2; });
    // Read while both imports are still held, since the cancelled line soon disappears. Like the
    // wait above, the texts are compared after the release.
    const QStringList lines{lineOf(0), lineOf(1)};
    progress.cancel(progress.index(1).data(ImportProgressModel::ImportIdRole).toString());
    held.release();
    ASSERT_TRUE(started);
    EXPECT_EQ(lines, (QStringList{"Copying “first.md”…", "Copying “talk.wav”…"}));

    // No lines left and one item shown: that item is the document, as the audio was cancelled.
    ASSERT_TRUE(test::processEventsUntil([&] { return progress.rowCount() == 0 && view().shownItems().size() == 1; }));
    EXPECT_TRUE(view().failureMessage().isEmpty()) << view().failureMessage().toStdString();
    // Hidden files are listed too, so a partial copy under a dotted name would be noticed. The
    // imported document does not show up either, so this folder must be empty although one import
    // succeeded.
    EXPECT_EQ(QDir(services().recordings().recordingsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(LibraryViewModelTest, ADroppedRecordingTextFilesThatItemUnderTheGroup)
{
    putRecordings({"alpha"});
    const QString group = addGroup("Launch");

    // The first text lacks the "recording:" prefix and the second names an unknown id, so neither
    // counts. The return value tells the drop's source whether anything was accepted.
    EXPECT_FALSE(view().dropRecordings({"alpha", "recording:unknown"}, group)) << "nothing matched: refused";
    EXPECT_EQ(LibraryViewModel::dragText("alpha"), "recording:alpha");
    EXPECT_TRUE(view().dropRecordings({"recording:alpha"}, group));
    // dropRecordings() answers before the item has been filed, so the group is polled until it has
    // changed.
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().recordingSources().first().taskId() == group; }));
    view().selectGroup(group);
    EXPECT_EQ(test::idsOf(view().shownItems()), QStringList({"alpha"}));
    EXPECT_EQ(view().groups().first().toMap().value("count"), 1);

    // An empty group id means no group. The view still shows "Launch", so the list becomes empty
    // because the item left the group, not because it was deleted.
    EXPECT_TRUE(view().dropRecordings({"recording:alpha"}, QString())) << "All Recordings takes it out";
    EXPECT_TRUE(test::processEventsUntil([&] { return view().shownItems().isEmpty(); }));
}

TEST_F(LibraryViewModelTest, TheMenuCommandsReachTheWindow)
{
    auto script = std::make_shared<test::RecorderScript>();
    // A manager with a scripted recorder, so recording needs no microphone. The view has to follow
    // the manager it was given last.
    RecordingManager recorder(services().notifications(), test::ScriptedAudioRecorder::factory(script));
    view().setManager(&recorder);
    NotificationCenter &center = services().notifications();
    QSignalSpy focus(&view(), &LibraryViewModel::focusSearchRequested);

    // The view is never called directly here; it learns of the commands through the notification
    // center alone, as from the menu.
    center.post(QString(NotificationNames::importAudio));
    center.post(QString(NotificationNames::focusSearch));
    center.post(QString(NotificationNames::toggleRecording));
    ASSERT_TRUE(test::processEventsUntil([&] { return recorder.isRecording(); }));
    EXPECT_TRUE(view().isImporting());
    EXPECT_EQ(focus.count(), 1);

    // The same notification starts or stops depending on the state, so the test waits for
    // isRecording() before it posts the second one.
    center.post(QString(NotificationNames::toggleRecording));
    EXPECT_TRUE(test::processEventsUntil([&] { return !recorder.isRecording(); }));
    EXPECT_TRUE(test::processEventsUntil([&] { return view().shownItems().size() == 1; }))
        << "the stopped recording shows up through the store's own update";
    // Stopped by the command as by Stop & Save: the new recording is selected.
    EXPECT_TRUE(test::processEventsUntil([&] { return view().hasSelectedItem(); }));
    EXPECT_EQ(view().selection(), view().shownItems().first().id());
}

// A store whose refreshes fail with an exception rather than inside it.
class FailingRefreshManager : public RecordingManager
{
public:
    using RecordingManager::RecordingManager;
    QCoro::Task<> refreshRecordings(bool, bool) override
    {
        // Thrown inside a coroutine, the exception is kept in the task and reaches the caller when
        // the task is awaited.
        throw AppError(QString(errorDomain::recordingManager), -1, QStringLiteral("The library could not be read."));
        // Never reached, but its presence is what makes this function a coroutine. Without it the
        // exception would leave the call itself, before there was a task to await.
        co_return;
    }
};

// Stop & Save posts the refresh with the new recording's id: the library
// selects it (which opens it in the detail column) once it lists it.
TEST_F(LibraryViewModelTest, ARecordingJustSavedIsSelectedOnceListed)
{
    putRecordings({QStringLiteral("alpha")});
    view().setSelection(QStringLiteral("alpha"));
    // Written directly to the folder, so the manager does not know of "beta" until the refresh
    // posted next has run.
    test::writeSineWav(inFolder(QStringLiteral("beta.m4a")), 8000, 1, 0.5);
    services().notifications().post(NotificationNames::refreshLibrary,
                                    {{NotificationNames::savedRecordingIdKey, QStringLiteral("beta")}});
    ASSERT_TRUE(test::processEventsUntil([&] { return view().selection() == QStringLiteral("beta"); }));
    EXPECT_TRUE(view().hasSelectedItem());
    // A row of 0 or more means that the selection is also present in the list as shown, not merely
    // remembered.
    EXPECT_GE(view().selectedRow(), 0);

    // Once selected, the id is no longer awaited: a later choice stands.
    view().setSelection(QStringLiteral("alpha"));
    // This refresh lists "beta" once more. If its id were still awaited, the selection would jump
    // back from "alpha".
    view().refreshLibrary();
    EXPECT_TRUE(test::processEventsUntil([&] { return !view().isLoading(); }));
    EXPECT_EQ(view().selection(), QStringLiteral("alpha"));
}

TEST_F(LibraryViewModelTest, ARefreshThatThrowsStillEndsTheLoading)
{
    FailingRefreshManager failing(services().notifications());
    view().setManager(&failing);
    // Both ways by which the view starts a refresh are tried, since each has to end its loading
    // state when the awaited task throws.
    const std::function<void()> refreshes[] = {[&] { view().appear(); }, [&] { view().refreshLibrary(); }};
    for (const std::function<void()> &refresh : refreshes) {
        refresh();
        EXPECT_TRUE(test::processEventsUntil([&] { return !view().isLoading(); }));
        EXPECT_FALSE(view().showsProgress());
    }
}

// Another program holds the store's file: a store that meets the lock at
// once (as the shared one does after its busy timeout) keeps its listener
// waiting, and after a while the window says what it waits for, until the
// file is free again.
TEST_F(LibraryViewModelTest, TheWindowSaysWhileTheStoreWaitsForAnotherProgram)
{
    const QString file = services().store().databasePath();
    store::SqliteConnection otherProgram(file);
    // Takes SQLite's write lock immediately, without having written anything, and holds it until
    // the rollback. Other connections cannot write to the file in the meantime.
    otherProgram.execute("BEGIN IMMEDIATE");
    // With a busy timeout of zero the store reports the lock straight away instead of blocking the
    // test's thread while it waits.
    store::DocumentStore impatient(file, std::chrono::milliseconds(0));
    view().setStore(&impatient);
    QSignalSpy notices(&view(), &LibraryViewModel::storeNoticeChanged);
    EXPECT_EQ(view().storeNotice(), QString());
    // The notice is about listeners that are kept waiting, so there has to be one. What it would
    // deliver is of no interest, hence the empty callback.
    const store::ListenerRegistration registration =
        impatient.addSnapshotListener(store::Query(QStringLiteral("rooms")), [](const store::QuerySnapshot &) {});
    // A second of the application's time at each round.
    const auto untilNotice = [&](bool shown) {
        // The condition moves the clock on by a second each time it is polled, so the delay before
        // the notice passes without real waiting. With shown true it holds once the text is no
        // longer empty; with false, once it is empty again.
        return test::processEventsUntil([&] {
            clock().advance(std::chrono::seconds(1));
            return view().storeNotice().isEmpty() != shown;
        });
    };

    ASSERT_TRUE(untilNotice(true));
    EXPECT_EQ(view().storeNotice(),
              QStringLiteral("The library is waiting for the store, which another program is using."));
    otherProgram.execute("ROLLBACK");
    EXPECT_TRUE(untilNotice(false));
    // One change when the notice appears and one when it goes; the retries in between do not
    // signal again.
    EXPECT_EQ(notices.count(), 2);
}

// A store that cannot use its file on this computer says why, not that
// another program (or a server) holds it up.
TEST_F(LibraryViewModelTest, TheWindowNamesTheDiskWhenTheStoreCannotUseItsFile)
{
    const QTemporaryDir folder;
    // Opening it for writing creates the file. A path that continues below it can never be opened,
    // because a plain file cannot contain another.
    QFile notAFolder(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    struct Case
    {
        const char *name;
        QString storeFile;
        QString cause;
    };
    std::vector<Case> cases = {{"a folder that is a file", notAFolder.fileName() + QStringLiteral("/store.sqlite"),
                                QStringLiteral("cannot open its database")}};
    // The full disk depends on a mount that this computer may refuse. In that case the row is left
    // out and the reason printed, so the test still covers the first case.
    const test::FullDisk fullDisk;
    if (fullDisk.mounted()) {
        fullDisk.fill();
        cases.push_back(
            {"the disk full", fullDisk.path() + QStringLiteral("/store.sqlite"), QStringLiteral("The disk is full")});
    } else {
        std::cerr << "The full disk is not tried: " << fullDisk.refusal().toStdString() << '\n';
    }
    for (const auto &row : cases) {
        // Each row gets a store of its own, again with no busy timeout, so the failure shows at
        // the first attempt.
        store::DocumentStore failing(row.storeFile, std::chrono::milliseconds(0));
        view().setStore(&failing);
        const store::ListenerRegistration registration =
            failing.addSnapshotListener(store::Query(QStringLiteral("rooms")), [](const store::QuerySnapshot &) {});
        ASSERT_TRUE(test::processEventsUntil([&] {
            clock().advance(std::chrono::seconds(1));
            return !view().storeNotice().isEmpty();
        })) << row.name;
        // The full stop after "store" sets this apart from the notice about a lock, which
        // continues with "which another program is using". The cause follows as a separate
        // sentence.
        EXPECT_TRUE(view().storeNotice().startsWith(QStringLiteral("The library is waiting for the store. ")))
            << row.name << ": " << view().storeNotice().toStdString();
        EXPECT_TRUE(view().storeNotice().contains(row.cause)) << row.name << ": " << view().storeNotice().toStdString();
        // Points the view back at the application's store before the failing one is destroyed at
        // the end of this round.
        view().setStore(&services().store());
    }
}

TEST_F(LibraryViewModelTest, CopyTranscriptIsOfferedOnlyWithATranscriptAndReplacesTheClipboard)
{
    putRecordings({"alpha"});
    // An unknown id gives the same empty text as a recording without a transcript, so the caller
    // needs just one check before offering the command.
    EXPECT_EQ(view().transcriptOf("alpha"), "") << "no transcript: the row menu has no \"Copy Transcript\"";
    EXPECT_EQ(view().transcriptOf("missing"), "");

    // Put there first, so that the final check proves the old content was replaced. The copied
    // text holds a character outside ASCII, which must come back unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    LibraryViewModel::copyTranscript(QStringLiteral("Hello ✅ there."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hello ✅ there.");
}
