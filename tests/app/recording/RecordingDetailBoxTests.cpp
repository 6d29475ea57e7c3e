// The recording window's own state: its identity, the one revision counter
// every tab follows, the header title and the rename.

#include "RecordingWindowFixture.h"

#include "app/recording/RecordingDetailsPanelModel.h"
#include "app/recording/RecordingToolbarModel.h"
#include "app/recording/SummaryTabModel.h"
#include "app/recording/TranscriptTabModel.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "support/RunTask.h"
#include "workflows/RecordingWorkRegistry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

// Tests the recording window's state object, RecordingDetailBox, without its QML. A test puts
// recordings, rooms and messages in place through the fixture, gets a wired box from makeBox(),
// and names the recording with setSourceId(), which gives the box a work and a player. Letting the
// box appear starts it following the chat room, and deliver() lets pending changes arrive before
// the results are read. Boxes are locals of their tests, so they are destroyed before TearDown()
// ends the waits they left behind.
class RecordingDetailBoxTest : public test::RecordingWindowFixture
{
protected:
    // Services, manager and session are in place before any source id is set. The id is left to
    // the caller, so that a test can connect to the box's signals before the first recording is
    // shown.
    std::unique_ptr<RecordingDetailBox> makeBox()
    {
        auto box = std::make_unique<RecordingDetailBox>();
        box->setServices(&services());
        box->setManager(&manager());
        box->setSession(m_session);
        return box;
    }

    // The boxes of a test are gone by now: the waits their rooms began on
    // the clock (the summary check) end, and their coroutines with them.
    void TearDown() override
    {
        // Runs before the base class's TearDown(), while the fixture's clock is still there to
        // release the waits.
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }
};

TEST_F(RecordingDetailBoxTest, ANewIdStartsAfreshWhileAnUpdatedCopyKeepsTheViewModel)
{
    addRecording("alpha");
    addRecording("beta");
    auto box = makeBox();
    box->setSourceId("alpha");
    ASSERT_TRUE(box->hasSource());
    // Kept for comparing identity; neither pointer is followed again once the source changes.
    RecordingWork *first = box->work();
    AudioPlayer *firstPlayer = box->player();
    ASSERT_TRUE(first && firstPlayer);
    EXPECT_FALSE(first->persistsChatIdLocally());

    manager().updateRecordingInfo(QStringLiteral("alpha"), std::nullopt, QStringLiteral("Budget review"));
    EXPECT_EQ(box->work(), first) << "the same item keeps its view model";
    EXPECT_EQ(box->headerTitle(), "Budget review") << "and draws from the updated copy";

    // Moves the box away from its starting state, with another tab and an open rename, so that the
    // reset on switching to beta can be seen below.
    box->setTab(RecordingDetailBox::Tab::Transcript);
    box->beginRename();
    box->setSourceId("beta");
    EXPECT_NE(box->work(), first);
    EXPECT_NE(box->player(), firstPlayer);
    EXPECT_EQ(box->work()->recording()->id, "beta");
    EXPECT_EQ(box->tab(), RecordingDetailBox::Tab::Summary);
    EXPECT_FALSE(box->isRenaming());
    // Nothing of alpha may carry over: beta's audio has not been found yet, and no room has been
    // followed for it.
    EXPECT_FALSE(box->audioReady());
    EXPECT_EQ(box->chatRoomRevision(), 0);
}

TEST_F(RecordingDetailBoxTest, SwitchingFiftyTimesLeavesOneViewModelAndOnePlayer)
{
    addRecording("alpha");
    addRecording("beta");
    auto box = makeBox();
    int liveViewModels = 0;
    int livePlayers = 0;
    // Counts up for each new work and player and down when one is destroyed, so the counters hold
    // what is alive. The connection is made before the first id, or the first pair would be
    // missed.
    QObject::connect(box.get(), &RecordingDetailBox::workChanged, [&] {
        if (RecordingWork *model = box->work()) {
            ++liveViewModels;
            QObject::connect(model, &QObject::destroyed, [&] { --liveViewModels; });
            ++livePlayers;
            QObject::connect(box->player(), &QObject::destroyed, [&] { --livePlayers; });
        }
    });
    for (int round = 0; round < 50; ++round)
        box->setSourceId(round % 2 ? "beta" : "alpha");
    // Objects released with deleteLater() go when a deferred-delete event is handled, and no event
    // loop runs here to do that. Without this line the replaced ones would still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Of fifty pairs, the one for the last round remains.
    EXPECT_EQ(liveViewModels, 1);
    EXPECT_EQ(livePlayers, 1);
    EXPECT_EQ(services().workflows().registry().count(), 1);
    // The live player is a child of the box and goes with it.
    EXPECT_EQ(box->findChildren<AudioPlayer *>().size(), 1);
}

TEST_F(RecordingDetailBoxTest, OneRevisionCounterRedrawsEveryTab)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    const QString chatId = addRoom("alpha", std::nullopt, QStringLiteral("Short."));
    auto box = makeBox();
    box->setSourceId("alpha");
    // Four models share one box, and none of them is given the room itself; a change can reach
    // them through the box alone.
    TranscriptTabModel transcript;
    SummaryTabModel summary;
    RecordingDetailsPanelModel details;
    RecordingToolbarModel toolbar;
    transcript.setBox(box.get());
    summary.setBox(box.get());
    details.setBox(box.get());
    toolbar.setBox(box.get());
    appear(*box);
    const int before = box->chatRoomRevision();
    EXPECT_GT(before, 0) << "the room held when following starts counts";

    // The spies start after the window has appeared, so signals from the first load do not count
    // and what they record comes from the new message.
    QSignalSpy transcriptSpy(&transcript, &TranscriptTabModel::changed);
    QSignalSpy summarySpy(&summary, &SummaryTabModel::changed);
    QSignalSpy detailsSpy(&details, &RecordingDetailsPanelModel::changed);
    QSignalSpy toolbarSpy(&toolbar, &RecordingToolbarModel::changed);
    addMessage(chatId, "m1", "Minutes", AnalysisType::meetingMinutes);
    deliver();
    EXPECT_GT(box->chatRoomRevision(), before);
    EXPECT_FALSE(transcriptSpy.isEmpty());
    EXPECT_FALSE(summarySpy.isEmpty());
    EXPECT_FALSE(detailsSpy.isEmpty());
    EXPECT_FALSE(toolbarSpy.isEmpty());
    // The minutes are the one analysis listed, although the room has a summary as well.
    EXPECT_EQ(details.analysisCount(), 1);
}

// The library row's rule: a stored title that is only spaces, the file's own
// name or another audio file's name gives way to the next one, and in the
// end to the row's title (the date).
TEST_F(RecordingDetailBoxTest, TheTitleIsTheFirstUsableStoredTitleAsInTheLibrary)
{
    ASSERT_TRUE(signIn());
    // A null `expected` stands for the fallback, the title that the source itself displays. The
    // first row shows that the room's title wins over the local one and keeps its trailing space:
    // spaces decide whether a title is usable but are not cut off.
    const struct
    {
        const char *id;
        std::optional<QString> roomTitle;
        std::optional<QString> localTitle;
        const char *expected;
    } cases[] = {
        {"r1", QStringLiteral("Room title "), QStringLiteral("Local title"), "Room title "},
        {"r2", std::nullopt, QStringLiteral("Local title"), "Local title"},
        {"r3", QStringLiteral(" \t "), std::nullopt, nullptr},
        {"r4", QStringLiteral("r4.m4a"), std::nullopt, nullptr},
        {"r5", QStringLiteral("clip.wav"), std::nullopt, nullptr},
        {"r6", std::nullopt, QStringLiteral("1797546095.1579602.m4a"), nullptr},
    };
    for (const auto &c : cases) {
        addRecording(c.id);
        if (c.localTitle)
            manager().updateRecordingInfo(c.id, std::nullopt, c.localTitle);
        addRoom(c.id, c.roomTitle, QStringLiteral("Summary."));
        auto box = makeBox();
        box->setSourceId(c.id);
        appear(*box);
        // The fallback is asked of the source rather than written out, since it depends on the
        // recording's date.
        const QString expected =
            c.expected ? QString::fromUtf8(c.expected) : box->source()->displayTitle(box->remotes());
        EXPECT_EQ(box->headerTitle(), expected) << c.id;
        // Guards the fallback rows: an empty fallback would equal an empty header and pass the
        // check above.
        EXPECT_FALSE(box->headerTitle().trimmed().isEmpty()) << c.id;
    }
}

TEST_F(RecordingDetailBoxTest, RenamingWritesTheRoomAndAFailureKeepsTheTypedText)
{
    ASSERT_TRUE(signIn());
    addRecording("alpha");
    addRecording("beta");
    const QString chatId = addRoom("alpha", QStringLiteral("Old"), QStringLiteral("Summary."));
    auto box = makeBox();

    box->setSourceId("beta");
    box->beginRename();
    box->setDraftTitle("   ");
    EXPECT_FALSE(box->canSaveRename()) << "spaces only";
    // The surrounding spaces are trimmed on commit, so "  Local name " is stored as "Local name".
    box->setDraftTitle("  Local name ");
    box->commitRename();
    EXPECT_FALSE(box->isRenaming()) << "no chat: the recording keeps its title";
    EXPECT_EQ(box->headerTitle(), "Local name");
    // Looks past the box: the title must also have reached the manager's list, or it would be lost
    // with the window.
    const QList<Recording> &recordings = manager().recordings();
    const auto beta = std::find_if(recordings.cbegin(), recordings.cend(),
                                   [](const Recording &recording) { return recording.id == "beta"; });
    ASSERT_NE(beta, recordings.cend());
    EXPECT_EQ(beta->chatTitle, "Local name");

    box->setSourceId("alpha");
    appear(*box);
    box->beginRename();
    // The draft starts from the title now shown, not from what was typed for beta.
    EXPECT_EQ(box->draftTitle(), "Old");
    box->setDraftTitle("  New name ");
    box->commitRename();
    // Checked before deliver(): the rename closes at once and does not wait for the write.
    EXPECT_FALSE(box->isRenaming());
    deliver();
    EXPECT_EQ(box->headerTitle(), "New name");
    // Read from the store itself, because the header alone could be showing a title that was never
    // written.
    const store::DocumentSnapshot room = test::runTask(services().store().getDocument(StorePaths::chatRoom(chatId)));
    EXPECT_EQ(room.data().at("chatTitle").toString(), "New name");

    // The room is gone: the write fails, and the popover comes back with it.
    test::runTask(services().store().deleteDocument(StorePaths::chatRoom(chatId)));
    box->beginRename();
    box->setDraftTitle("Third");
    box->commitRename();
    // The rename closes on commit and opens again when the failed write reports back, which takes
    // some turns of the event loop. The typed "Third" must still be there, so the user can try
    // again.
    EXPECT_TRUE(test::processEventsUntil([&] { return box->isRenaming(); }, 500));
    EXPECT_EQ(box->draftTitle(), "Third");
    EXPECT_FALSE(box->renameError().isEmpty());
}

// Rename is offered to whoever may rename: the room's creator, or a
// participant while the room has no title; another's title stays theirs.
TEST_F(RecordingDetailBoxTest, RenameIsOfferedOnlyToWhoeverMayRename)
{
    ASSERT_TRUE(signIn());
    const struct
    {
        const char *recording;
        std::optional<QString> title;
        bool created;
        bool offered;
    } cases[] = {
        {"own", QStringLiteral("Old"), true, true},
        {"others", QStringLiteral("Zoe's"), false, false},
        {"untitled", std::nullopt, false, true},
    };
    auto box = makeBox();
    for (const auto &c : cases) {
        // The room comes without addRecording(), so the item is known from its room alone. For the
        // rows with `created` false, the participant list is then rewritten with zoe first and the
        // signed-in user last, which makes the room hers.
        const QString chatId = addRoom(c.recording, c.title, QStringLiteral("Summary."), {QStringLiteral("zoe")});
        if (!c.created)
            test::runTask(services().store().updateDocument(
                StorePaths::chatRoom(chatId),
                {{"participantIds", store::Array{"zoe", User::aiAssistant().uid.value(), m_uid}}}));
        // The manager has to read the new room before the box can find a source by this id.
        test::runTask(manager().refreshRecordings(false, true));
        box->setSourceId(c.recording);
        ASSERT_TRUE(box->hasSource()) << c.recording;
        appear(*box);
        EXPECT_EQ(box->canRename(), c.offered) << c.recording;
        // Also called where renaming is not offered: it must then do nothing, rather than rely on
        // the button being hidden.
        box->beginRename();
        EXPECT_EQ(box->isRenaming(), c.offered) << c.recording;
        // The same box serves the next case, which has to start with the rename closed.
        box->cancelRename();
    }
}

TEST_F(RecordingDetailBoxTest, ANewTitleWithoutAChatOutlivesTheNextReadingOfTheFolder)
{
    ASSERT_TRUE(signIn());
    addRecording("beta");
    auto box = makeBox();
    box->setSourceId("beta");
    box->appear();
    deliver();
    // Makes sure that the title takes the path without a room; with one, it would be written to
    // the store instead.
    ASSERT_FALSE(box->work()->chatRoomService()) << "a recording without a chat";
    box->beginRename();
    box->setDraftTitle("Team standup");
    box->commitRename();
    deliver();
    EXPECT_FALSE(box->isRenaming());
    EXPECT_EQ(box->renameError(), QString());

    // The next start reads the folder afresh and opens the window again.
    box.reset();
    // With the first box gone and the list read anew, the title can no longer come from that
    // window's memory.
    test::runTask(manager().refreshRecordings(false, true));
    deliver();
    auto reopened = makeBox();
    reopened->setSourceId("beta");
    reopened->appear();
    deliver();
    EXPECT_EQ(reopened->headerTitle(), "Team standup");
    EXPECT_EQ(reopened->source()->displayTitle(reopened->remotes()), "Team standup") << "the library's row";
}

// Rooms without a summary are common (renamed or filed before the
// transcript, a failed summary): their summary check waits seconds on the
// clock, and the player and "Transcribe" never wait for it.
TEST_F(RecordingDetailBoxTest, ThePlayerAndTranscribeAreReadyBeforeTheSummaryCheckEnds)
{
    ASSERT_TRUE(signIn());
    // Three ways for a room to have no usable summary: none before a transcript, none after one,
    // and one kept as empty text.
    const struct
    {
        const char *id;
        std::optional<QString> summary;
        const char *transcript;
    } cases[] = {
        {"renamed-before-transcribing", std::nullopt, nullptr},
        {"summary-failed", std::nullopt, "Anna: we ship on Monday."},
        {"empty-summary-kept", QStringLiteral(""), "Anna: we ship on Monday."},
    };
    for (const auto &c : cases) {
        addRecording(c.id);
        const QString chatId = addRoom(c.id, QStringLiteral("Title"), c.summary);
        if (c.transcript)
            addMessage(chatId, QStringLiteral("t-") + c.id, c.transcript, AnalysisType::transcription);
        // A box per case, destroyed while its summary check is still waiting; TearDown() ends
        // those waits.
        auto box = makeBox();
        box->setSourceId(c.id);
        box->appear();
        // No clock time passes: every wait of the check is still pending.
        EXPECT_TRUE(test::processEventsUntil([&] { return box->audioReady() && box->canTranscribeHere(); }, 500))
            << c.id;
    }
}
