// The recording window on screen: header, tabs and the Transcript tab's
// controls, drawn from its state; and the library's detail column following
// the selection with one window.

#include "RecordingWindowFixture.h"

#include "app/library/LibraryViewModel.h"
#include "app/recording/RecordingTourModel.h"
#include "app/shell/AppTheme.h"
#include "app/shell/AssetColors.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "support/RunTask.h"
#include "workflows/RecordingWorkRegistry.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

using namespace quorvel;

// Puts the recording window on screen and checks what a user sees and clicks. loadWindow() loads
// the QML, hands its RecordingDetailBox the manager, session and recording, and returns the box,
// so a test can change the state and then look at the items, or click and then look at the state.
// Items are found by object name, either among QObject children with child() or in the visual tree
// with item(). Where a room is involved, a test waits for the work's chatRoomService() and calls
// deliver() before reading its content. Several tests end by checking that the QML raised no
// warnings.
class RecordingDetailViewTest : public test::RecordingWindowFixture
{
protected:
    // A user who has seen the guided tour, unless `firstWindow`.
    RecordingDetailBox *loadWindow(const QString &id, bool firstWindow = false)
    {
        // Set before the window loads, because a first window starts the tour by itself and would
        // get in the way of tests about other things.
        if (!firstWindow)
            Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
        QQuickItem *root = load("recording/RecordingDetailView.qml", {}, QSize(1000, 760));
        EXPECT_TRUE(root) << m_warnings.join('\n').toStdString();
        if (!root)
            return nullptr;
        // The box belongs to the loaded view and goes with it; the caller just borrows it.
        auto *box = qobject_cast<RecordingDetailBox *>(root->property("view").value<QObject *>());
        // Manager and session come before the source id, so the box can look up the recording as
        // soon as it gets the id.
        box->setManager(&manager());
        box->setSession(m_session);
        box->setSourceId(id);
        settle(50);
        return box;
    }

    // Searches the item tree, which also holds items (tab buttons) that are
    // not QObject children of the view.
    QQuickItem *item(const QString &objectName, QQuickItem *from = nullptr) const
    {
        // Depth first, beginning below `from`, whose own name is not checked; the first match wins
        // and null means none. Passing a start item narrows the search to that part of the window.
        from = from ? from : window()->contentItem();
        for (QQuickItem *child : from->childItems()) {
            if (child->objectName() == objectName)
                return child;
            if (QQuickItem *found = item(objectName, child))
                return found;
        }
        return nullptr;
    }

    bool isShown(const char *objectName) const
    {
        // An item that does not exist counts as not shown, so the check also works for parts that
        // are built on demand. isVisible() takes hidden ancestors into account.
        const QQuickItem *found = item(QLatin1String(objectName));
        return found && found->isVisible();
    }

    void click(const QString &objectName)
    {
        // The local variable hides the method of the same name, hence `this->`.
        QQuickItem *item = this->item(objectName);
        // A failure here ends this helper but not the calling test, which goes on with its next
        // line.
        ASSERT_TRUE(item && item->isVisible()) << objectName.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle(50);
    }
};

TEST_F(RecordingDetailViewTest, HeaderTabsAndTheTranscribeButton)
{
    addRecording("alpha");
    // Without a signed-in user or a room, the header has to take the title stored with the
    // recording.
    manager().updateRecordingInfo(QStringLiteral("alpha"), std::nullopt, QStringLiteral("Design review"));
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    EXPECT_EQ(child("headerTitle")->property("text").toString(), "Design review");
    EXPECT_FALSE(child("dateLabel")->property("text").toString().isEmpty());
    EXPECT_EQ(child("durationLabel")->property("text").toString(), "0:01");
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(item(QStringLiteral("tab%1").arg(index))->property("text").toString(),
                  RecordingDetailBox::tabTitles().at(index));
    EXPECT_TRUE(child("summaryTab")->isVisible());
    // The file is looked up after the window opens, so the player bar is waited for rather than
    // expected at once.
    ASSERT_TRUE(test::processEventsUntil([&] { return child("playerBar")->isVisible(); }, 2000))
        << "the window finds the recording's file and shows the player";

    click("tab1");
    EXPECT_EQ(box->tab(), RecordingDetailBox::Tab::Transcript);
    ASSERT_TRUE(child("transcriptEmptyState")->isVisible());
    // The search starts at the Transcript tab, so that a match elsewhere in the window cannot
    // stand in for this button.
    QQuickItem *transcribe = item("transcribeButton", child("transcriptTab"));
    ASSERT_TRUE(transcribe);
    EXPECT_TRUE(transcribe->isVisible());
    EXPECT_TRUE(transcribe->isEnabled());
    // Enabled, it is filled with the brand colour before any hover (left of
    // its icon, half-way down).
    const QPoint inside = transcribe->mapToScene(QPointF(6, transcribe->height() / 2)).toPoint();
    // The picture is in device pixels and the point in scene units, so the point is scaled by the
    // device pixel ratio.
    const QColor fill = render().pixelColor(inside * window()->devicePixelRatio());
    EXPECT_EQ(fill.name(), AssetColors::named(QStringLiteral("BrandActionFill")).name());
    // The recording has no transcript, so the button stays hidden although the tab is shown.
    EXPECT_FALSE(child("copyButton")->isVisible()) << "no text to copy";
    click("tab2");
    EXPECT_TRUE(child("askAITab"));
    click("tab3");
    EXPECT_TRUE(child("tasksTab"));
    EXPECT_FALSE(child("transcriptTab")) << "a tab is built when shown";
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// A study document's window names no audio and no transcription model, where
// a recording's shows both; its length reads "0:00".
TEST_F(RecordingDetailViewTest, ADocumentsWindowShowsNoAudioOrTranscriptionModel)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    // With their summaries: no summary is asked for.
    addRoom("alpha", std::nullopt, QStringLiteral("We met."));
    // "doc" gets a room but no recording; the PDF file name set on the room below makes it a
    // document.
    const QString documentRoom = addRoom("doc", std::nullopt, QStringLiteral("Eigenvalues."));
    test::runTask(services().store().updateDocument(StorePaths::chatRoom(documentRoom),
                                                    {{QStringLiteral("fileName"), store::Value("Slides.pdf")}}));
    addMessage(documentRoom, "t", "Week 4: Eigenvalues", AnalysisType::transcription);
    // Brings the document into the manager's list, without which the box could not find it by id.
    test::runTask(manager().refreshRecordings(false, true));
    const struct
    {
        const char *id;
        bool isRecording;
    } cases[] = {{"alpha", true}, {"doc", false}};
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    for (const auto &c : cases) {
        box->setSourceId(c.id);
        // The work is replaced when the source changes, so both it and its room are asked for anew
        // on each turn.
        ASSERT_TRUE(test::processEventsUntil([&] { return box->work() && box->work()->chatRoomService(); }, 500))
            << c.id;
        deliver();
        EXPECT_EQ(isShown("audioCard"), c.isRecording) << c.id;
        EXPECT_TRUE(isShown("durationLabel")) << c.id << ": a document's length reads 0:00";
        // Clicked in each round, because a new source starts on the Summary tab again.
        click("tab1");
        EXPECT_EQ(isShown("transcriptionModelLabel"), c.isRecording) << c.id;
        // The cloud picker, or the on-device model that runs stay on this computer with.
        EXPECT_EQ(isShown("transcriptionModelPicker") || isShown("onDeviceModelLabel"), c.isRecording) << c.id;
    }
    // The loop ended on the document with its Transcript tab open, so this is the document's text.
    QQuickItem *text = item("transcriptText");
    ASSERT_TRUE(text && text->isVisible()) << "the document's text stands for the transcript";
    EXPECT_EQ(text->property("text").toString(), "Week 4: Eigenvalues");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// The selected tab stands out from the others in both themes (the style's
// own lift hardly shows on a dark palette).
TEST_F(RecordingDetailViewTest, TheSelectedTabStandsOutInBothThemes)
{
    addRecording("alpha");
    for (const auto scheme : {AppTheme::Scheme::Light, AppTheme::Scheme::Dark}) {
        // Applied before loading, so the window is built in the theme under test.
        AppTheme::apply(scheme);
        ASSERT_TRUE(loadWindow("alpha"));
        // The tabs in the application's palette, as its window gives them.
        auto *palette = item("tabBar")->property("palette").value<QObject *>();
        const QVariantMap colors = AppTheme().paletteColors();
        // The keys are the names of the palette's colour properties, so each colour can be set by
        // name on the tab bar's palette object.
        for (auto color = colors.begin(); color != colors.end(); ++color)
            palette->setProperty(color.key().toUtf8().constData(), color.value());
        settle(50);
        const QImage picture = render();
        // Left of each tab's icon, half-way down.
        const auto fill = [&](const char *name) {
            const QQuickItem *tab = item(QLatin1String(name));
            const QPoint at = tab->mapToScene(QPointF(6, tab->height() / 2)).toPoint();
            return picture.pixelColor(at * window()->devicePixelRatio()).lightness();
        };
        // A freshly loaded window has tab0 selected. Lightness runs from 0 to 255, and the sign of
        // the difference is dropped because the selected tab may be the lighter or the darker one.
        EXPECT_GE(std::abs(fill("tab0") - fill("tab1")), 18) << (scheme == AppTheme::Scheme::Dark ? "dark" : "light");
        // The next round loads a window of its own.
        unload();
    }
    // The theme is shared beyond this test, so the light one is put back.
    AppTheme::apply(AppTheme::Scheme::Light);
}

// The Transcript tab draws the run of the recording's work: its progress and
// the text so far.
TEST_F(RecordingDetailViewTest, ARunShowsItsProgressAndItsTextSoFar)
{
    addRecording("alpha");
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    click("tab1");
    // The run is imitated by setting the work's state directly; no transcription is started, so
    // the values stay put while the window is read.
    box->work()->setIsTranscribing(true);
    box->work()->setTranscriptionProgress(0.4);
    box->work()->setCurrentText(QStringLiteral("Anna: we ship on Monday."));
    settle(50);
    ASSERT_TRUE(child("transcriptionProgress")->isVisible());
    EXPECT_EQ(child("partialText")->property("text").toString(), "Anna: we ship on Monday.");
    EXPECT_TRUE(child("cancelTranscriptionButton")->isVisible());
    EXPECT_FALSE(child("saveTranscriptAgainButton")->isVisible()) << "nothing waits to be saved";
    // Ends the imitated run, so that the window closes on idle work.
    box->work()->setIsTranscribing(false);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(RecordingDetailViewTest, TheTranscriptIsShownAndAnEditIsSavedIntoIt)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("Short."));
    addMessage(chatId, "t1", "We ship on Monday.", AnalysisType::transcription);
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    // The edit is saved into the room's transcript, so the room must be there before anything is
    // read or clicked.
    ASSERT_TRUE(test::processEventsUntil([&] { return box->work()->chatRoomService(); }, 500));
    deliver();
    click("tab1");
    QQuickItem *text = child("transcriptText");
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->property("text").toString(), "We ship on Monday.");
    EXPECT_TRUE(child("copyButton")->isVisible());

    click("editButton");
    QQuickItem *editor = child("transcriptEditor");
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->property("text").toString(), "We ship on Monday.");
    // Written straight into the editor's property, which the save then has to read.
    editor->setProperty("text", QStringLiteral("We ship on Tuesday."));
    click("saveEditButton");
    EXPECT_FALSE(editor->isVisible());
    // Checked twice: now, when the new text must show without waiting for the store, and again
    // after deliver(), when what comes back must not restore the old text.
    EXPECT_EQ(text->property("text").toString(), "We ship on Tuesday.");
    deliver();
    EXPECT_EQ(text->property("text").toString(), "We ship on Tuesday.");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// A three-hour transcript is listed in paragraphs laid out only where they
// are in sight (one Text of it froze the window for over a second), and a
// gap is said over it with the way to transcribe only the missing part.
TEST_F(RecordingDetailViewTest, ALongTranscriptWithAGapIsListedUnderItsNotice)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("Short."));
    QStringList sentences;
    for (int sentence = 0; sentence < 4000; ++sentence)
        sentences.append(QStringLiteral("Sentence %1 says a few words more.").arg(sentence));
    // One sentence becomes the marker of a gap, with the time range that the notice must repeat.
    sentences[200] = QStringLiteral("[Not transcribed: 0:10:00 to 0:20:00]");
    const QString transcript = sentences.join(QLatin1Char(' '));
    addMessage(chatId, "t1", transcript, AnalysisType::transcription);
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::processEventsUntil([&] { return box->work()->chatRoomService(); }, 500));
    deliver();
    click("tab1");

    QQuickItem *list = item("transcriptText");
    ASSERT_TRUE(list && list->isVisible());
    // The list offers the whole transcript as one text even though it is split into rows.
    EXPECT_EQ(list->property("text").toString(), transcript);
    EXPECT_GT(list->property("count").toInt(), 100);
    const QQuickItem *rows = list->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(rows);
    // The rows made are children of the list's content item. Over 100 paragraphs but fewer than 30
    // items shows that rows out of sight are not built.
    EXPECT_LT(rows->childItems().size(), 30) << "only the rows in sight are made";
    const QList<QQuickItem *> made = rows->childItems();
    EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const QQuickItem *row) {
        return row->isVisible() && row->property("text").toString().startsWith(QStringLiteral("Sentence 0 says"));
    })) << "the first paragraph is shown";
    EXPECT_TRUE(isShown("transcriptGapNotice"));
    EXPECT_TRUE(isShown("redoMissingPartsButton"));
    EXPECT_TRUE(box->work()->transcriptGapNotice().contains(QStringLiteral("0:10:00 to 0:20:00")));

    // The keyboard scrolls it.
    list->forceActiveFocus();
    // contentY is the scroll offset, so a growing value means scrolling down.
    const double top = list->property("contentY").toDouble();
    QTest::keyClick(window(), Qt::Key_PageDown);
    const double afterPage = list->property("contentY").toDouble();
    EXPECT_GT(afterPage, top);
    QTest::keyClick(window(), Qt::Key_End);
    // Far more than another page: a key that moved by one page would fall well short of 10000
    // further pixels.
    EXPECT_GT(list->property("contentY").toDouble(), afterPage + 10000) << "near the end of some 180 rows";
    QTest::keyClick(window(), Qt::Key_Home);
    EXPECT_TRUE(list->property("atYBeginning").toBool());
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(RecordingDetailViewTest, TheLibraryKeepsOneWindowAcrossFiftySelections)
{
    addRecording("alpha");
    addRecording("beta");
    QQuickItem *root = load("library/LibraryView.qml", {}, QSize(1280, 820));
    ASSERT_TRUE(root) << m_warnings.join('\n').toStdString();
    auto *library = qobject_cast<LibraryViewModel *>(root->property("view").value<QObject *>());
    library->setManager(&manager());
    settle(50);
    EXPECT_TRUE(child("detailPlaceholder")->isVisible());
    for (int round = 0; round < 50; ++round) {
        library->setSelection(round % 2 ? "beta" : "alpha");
        // A single pass through the events per selection, without settling, so that a new
        // selection can arrive while the last one is still being set up.
        QCoreApplication::processEvents();
    }
    settle(50);
    // Replaced boxes released with deleteLater() would otherwise still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->findChildren<RecordingDetailBox *>().size(), 1);
    EXPECT_EQ(services().workflows().registry().count(), 1) << "only the shown item's work is kept";
    EXPECT_EQ(root->findChildren<AudioPlayer *>().size(), 1);
    auto *box = root->findChild<RecordingDetailBox *>();
    // The last round is 49, an odd number, so beta is the selection that stays.
    EXPECT_EQ(box->work()->recording()->id, "beta");
    EXPECT_EQ(box->manager(), &manager());
    EXPECT_FALSE(child("detailPlaceholder")->isVisible());

    // An empty id means no selection: the window goes, its work leaves the registry and the
    // placeholder returns.
    library->setSelection({});
    settle(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(root->findChildren<RecordingDetailBox *>().isEmpty());
    EXPECT_EQ(services().workflows().registry().count(), 0) << "idle work is let go with its window";
    EXPECT_TRUE(child("detailPlaceholder")->isVisible());
}

TEST_F(RecordingDetailViewTest, TheTourStartsInTheFirstWindowSetUpAndAgainOnlyFromHelp)
{
    addRecording("alpha");
    // Passing true leaves the "tour shown" preference unset, as it is for a new user.
    RecordingDetailBox *box = loadWindow("alpha", true);
    ASSERT_TRUE(box);
    // The tour is not a child of the box but is found under the same parent, the view.
    auto *tour = box->parent()->findChild<RecordingTourModel *>();
    ASSERT_TRUE(tour);
    ASSERT_TRUE(test::processEventsUntil([&] { return tour->isRunning(); }, 2000))
        << "a new user's first window starts the tour once it is set up";
    EXPECT_EQ(tour->step(), 0);
    EXPECT_EQ(tour->stepCount(), 7) << "the audio is on this computer: the player step is there";
    // Ends the tour, so that a later isRunning() can only come from a new start.
    tour->skip();

    // Going through the empty id gives the window up, so that alpha is set up again as in a later
    // window instead of being the same source still.
    box->setSourceId(QString());
    box->setSourceId(QStringLiteral("alpha"));
    // A start that must not happen cannot be waited for, so it is given some time to show itself.
    settle(300);
    EXPECT_FALSE(tour->isRunning()) << "later windows wait for Help";
    click("helpButton");
    EXPECT_TRUE(tour->isRunning());
    EXPECT_EQ(tour->step(), 0);
}

// Help starts the tour on the Summary tab whichever tab is shown.
TEST_F(RecordingDetailViewTest, HelpStartsTheTourOnItsFirstTabFromAnyTab)
{
    addRecording("alpha");
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    auto *tour = box->parent()->findChild<RecordingTourModel *>();
    ASSERT_TRUE(tour);
    using Tab = RecordingDetailBox::Tab;
    // Summary comes last and checks Help from the tour's own first tab. loadWindow() has marked
    // the tour as seen, so each start here comes from the button.
    for (const Tab shown : {Tab::Transcript, Tab::AskAI, Tab::Tasks, Tab::Summary}) {
        box->setTab(shown);
        settle(50);
        click("helpButton");
        EXPECT_EQ(tour->step(), 0) << int(shown);
        EXPECT_EQ(box->tab(), Tab::Summary) << int(shown);
        // Leaves no running tour behind, so the next click begins a new one.
        tour->skip();
    }
}

// A long "Shared with" list ends in "…" after two lines; pointing at it
// shows every participant.
TEST_F(RecordingDetailViewTest, EveryParticipantOfALongSharedWithListIsInItsToolTip)
{
    ASSERT_TRUE(signIn());
    const QStringList names = {"Grace Hopper",    "Katherine Johnson", "Alan Turing", "Margaret Hamilton",
                               "Edsger Dijkstra", "Barbara Liskov",    "Donald Knuth"};
    QStringList uids;
    for (const QString &name : names) {
        // Builds a distinct id from each name, for example "gracehopperuid" from "Grace Hopper".
        uids.append(name.toLower().remove(' ') + "uid");
        addUser(uids.last(), name);
    }
    addRecording("alpha");
    addRoom("alpha", std::nullopt, QStringLiteral("Short."), uids);
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::processEventsUntil([&] { return box->work()->chatRoomService(); }, 500));
    deliver();
    QQuickItem *line = child("sharedWith");
    const QString everyone = names.join(", ");
    // The room holds ids, and the names are looked up for them, so the line is complete only after
    // a while. The names must also keep the order of the ids.
    ASSERT_TRUE(test::processEventsUntil([&] { return line->property("text").toString() == everyone; }, 500));
    // Without a cut-off line the tool tip would have nothing to add, so the test first makes sure
    // that the list is too long.
    ASSERT_TRUE(line->property("truncated").toBool()) << "the list needs more than two lines";

    const auto toolTipShown = [&] {
        // A std::function, because a plain lambda cannot call itself by name. It walks the whole
        // window, since a tool tip is not placed inside the item it describes.
        std::function<bool(QQuickItem *)> find = [&](QQuickItem *from) {
            for (QQuickItem *child : from->childItems()) {
                // The line holds the full text too, cut off only when drawn, so it has to be left
                // out or it would count as its own tool tip.
                if (child != line && child->isVisible() && child->property("text").toString() == everyone)
                    return true;
                if (find(child))
                    return true;
            }
            return false;
        };
        return find(window()->contentItem());
    };
    // Without the pointer on the line there must be no match, which shows that the later one comes
    // from pointing.
    EXPECT_FALSE(toolTipShown());
    QTest::mouseMove(window(), line->mapToScene(QPointF(20, line->height() / 2)).toPoint());
    EXPECT_TRUE(test::processEventsUntil(toolTipShown, 2000));
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// A window at rest draws nothing: a hidden progress indicator or an
// animation left running would keep the renderer busy (a core or more under
// software OpenGL) while the user only reads. Each tab and each sheet of the
// window is left alone for a stretch, once its opening has played.
TEST_F(RecordingDetailViewTest, AWindowAtRestDrawsNoFrames)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("We ship on Monday."));
    addMessage(chatId, "t", "Anna: we ship on Monday.", AnalysisType::transcription);
    addMessage(chatId, "a", "{\"actionItems\": [{\"text\": \"Ship\"}]}", AnalysisType::actionItems);
    RecordingDetailBox *box = loadWindow("alpha");
    ASSERT_TRUE(box);
    deliver();
    int frames = 0;
    // frameSwapped comes once for each frame drawn, which makes it a direct measure of whether the
    // window is idle.
    QObject::connect(window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    // Openings and tab changes play out first (until a stretch passes
    // without a frame, or a second and a half, as on a loaded machine);
    // then a running animation would draw a frame every 16 ms.
    const auto framesAtRest = [&] {
        QElapsedTimer playing;
        playing.start();
        // Starting at -1 makes sure of at least one stretch. Each turn notes the count and waits
        // 150 ms; if the count has not moved, the window has come to rest. After 1500 ms the loop
        // gives up waiting, and frames that still come are caught by the measurement that follows.
        for (int seen = -1; seen != frames && playing.elapsed() < 1500;) {
            seen = frames;
            settle(150);
        }
        // Counts afresh for one quiet stretch. At a frame every 16 ms, a running animation would
        // add about nine in 150 ms.
        frames = 0;
        settle(150);
        return frames;
    };
    for (int tab = 0; tab < 4; ++tab) {
        click(QStringLiteral("tab%1").arg(tab));
        EXPECT_EQ(framesAtRest(), 0) << "tab " << tab;
    }
    for (const char *name : {"exportSheet", "shareSheet"}) {
        // Sheets are searched as QObjects from the window, because the item search would find only
        // visual items.
        QObject *sheet = window()->findChild<QObject *>(QLatin1String(name));
        ASSERT_TRUE(sheet) << name;
        sheet->setProperty("presented", true);
        EXPECT_EQ(framesAtRest(), 0) << name;
        // Closes the sheet before the next one opens; the closing animation plays out in the next
        // call's waiting phase and is not counted.
        sheet->setProperty("presented", false);
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}
