// The "Sync folder" section of the Account settings (its state and its
// view) and the recording window's player playing the sync folder's copy.

#include "RecordingWindowFixture.h"

#include "app/settings/SyncFolderSettingsModel.h"
#include "platform/clouddrive/SyncFolder.h"
#include "platform/system/Environment.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

// Gives the recording window fixture a sync folder inside a temporary directory. The folder itself
// is not created here: a test makes it when it should be available and leaves it out, or removes
// it, to get the unavailable state.
class SyncFolderSettingsTest : public test::RecordingWindowFixture
{
protected:
    // Files written by the tests get their modification times from the system, so the fixture's
    // clock is moved to the present to make the two comparable.
    void SetUp() override
    {
        RecordingWindowFixture::SetUp();
        clock().setNow(std::chrono::system_clock::now());
    }

    void TearDown() override
    {
        // Pending waits have to run out before the base class takes down what they may still use.
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    QString syncPath() const { return m_shared.path() + "/Sync"; }
    // Recordings are mirrored below the sync folder under Documents/Recordings, not directly in
    // it.
    QString mirrorFolder() const { return syncPath() + "/Documents/Recordings"; }

    QTemporaryDir m_shared;
};

TEST_F(SyncFolderSettingsTest, TheSectionSaysWhereRecordingsGoAndWhetherTheyCan)
{
    SyncFolderSettingsModel settings;
    settings.setServices(&services());
    EXPECT_FALSE(settings.isSet());
    EXPECT_EQ(settings.folderText(), "Not set");
    EXPECT_EQ(settings.stateText(), "Off: recordings stay on this computer only");
    EXPECT_EQ(settings.chooseTitle(), "Choose…");

    // Choosing a folder sets the mirror up: a recording made before goes there.
    test::writeSineWav(manager().recordingsFolder() + "/before.m4a", 8000, 1, 0.5);
    // The folder has to exist before it is chosen; a missing one would be taken too, but as
    // unavailable.
    QDir().mkpath(syncPath());
    // runTask() returns when the task is done, copying included, so the mirrored file can be
    // checked without another wait.
    test::runTask(settings.useFolder(syncPath()));
    EXPECT_TRUE(settings.isAvailable());
    EXPECT_EQ(settings.folderText(), syncPath());
    EXPECT_EQ(settings.stateText(), "Syncing");
    EXPECT_EQ(settings.chooseTitle(), "Change…");
    EXPECT_TRUE(QFile::exists(mirrorFolder() + "/before.m4a"));

    // The folder goes away: a state with its reason, the recordings stay.
    ASSERT_TRUE(QDir(syncPath()).removeRecursively());
    // The test asks for a fresh look at the folder instead of relying on the removal being noticed
    // by itself.
    test::runTask(services().syncFolder().refresh());
    EXPECT_TRUE(settings.isUnavailable());
    EXPECT_EQ(settings.stateText(), "Unavailable");
    EXPECT_TRUE(settings.problemText().contains(syncPath()));
    EXPECT_TRUE(QFile::exists(manager().recordingsFolder() + "/before.m4a"));

    settings.stopSyncing();
    EXPECT_FALSE(settings.isSet());
    // Stopping removes the key altogether, so the next start finds no folder set.
    EXPECT_FALSE(Environment::current().preferences().contains(SyncFolder::folderKey));
}

TEST_F(SyncFolderSettingsTest, RendersUnsetSetAndUnavailableInBothEditions)
{
    // QUORVEL_SCREENSHOT_DIR keeps the pictures (docs/screenshots).
    const QString keep = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        // Set again because the restart comes after SetUp() has moved the clock.
        clock().setNow(std::chrono::system_clock::now());
        signIn();
        const QString suffix = edition == AppInfo::Edition::Lecture ? "-lectorix" : "";
        ASSERT_NE(load("settings/AccountSettings.qml", {}, QSize(560, 620)), nullptr);
        settle();
        EXPECT_EQ(child("syncFolderPath")->property("text").toString(), "");
        EXPECT_EQ(child("syncFolderPath")->property("placeholderText").toString(), "Type or paste a folder path");
        EXPECT_FALSE(child("stopSyncingButton")->isVisible());
        // The three pictures are taken as the view passes through its states and saved together at
        // the end, when the earlier states can no longer be rendered.
        const QImage unset = render();

        // Needed in each pass, since the pass before has deleted the folder.
        QDir().mkpath(syncPath());
        // The folder is chosen through the service, not through the view, so the field, the state
        // and the button must follow a change made elsewhere.
        test::runTask(services().syncFolder().choose(syncPath()));
        settle();
        EXPECT_EQ(child("syncFolderPath")->property("text").toString(), syncPath());
        EXPECT_EQ(child("syncFolderState")->property("text").toString(), "Syncing");
        EXPECT_TRUE(child("stopSyncingButton")->isVisible());
        const QImage set = render();

        ASSERT_TRUE(QDir(syncPath()).removeRecursively());
        test::runTask(services().syncFolder().refresh());
        settle();
        EXPECT_EQ(child("syncFolderState")->property("text").toString(), "Unavailable");
        EXPECT_TRUE(child("syncFolderNote")->property("text").toString().contains("is not there"));
        const QImage unavailable = render();

        // Stop syncing from the button.
        QMetaObject::invokeMethod(child("stopSyncingButton"), "clicked");
        settle();
        // Stopping also clears the way for the next edition, which expects to begin with no folder
        // set.
        EXPECT_EQ(child("syncFolderPath")->property("text").toString(), "");
        // (The legal links' alert reports a binding loop in a bare window, as before.)
        for (const QString &warning : m_warnings)
            EXPECT_FALSE(warning.contains("SyncFolderSettings")) << warning.toStdString();
        if (!keep.isEmpty()) {
            unset.save(QDir(keep).filePath("sync-folder-unset" + suffix + ".png"));
            set.save(QDir(keep).filePath("sync-folder-set" + suffix + ".png"));
            unavailable.save(QDir(keep).filePath("sync-folder-unavailable" + suffix + ".png"));
        }
        unload();
    }
}

// A path typed or pasted is used as a chosen folder is, with the same
// checks: what is not a writable folder gets its reason.
TEST_F(SyncFolderSettingsTest, ATypedPathIsCheckedLikeAChosenFolder)
{
    SyncFolderSettingsModel settings;
    settings.setServices(&services());
    QDir().mkpath(syncPath());
    test::writeSineWav(m_shared.path() + "/a-file.m4a", 8000, 1, 0.1);
    // The rows run in order against one model, and the last depends on the one before: the file
    // URL brings back a working folder, which the blank text must then leave in place. The first
    // shows the trimming: the outer spaces and the final slash are dropped before the path is
    // used.
    const struct
    {
        QString typed;
        QString chosen;
        const char *state;
        const char *problem;
    } cases[] = {
        {"  " + syncPath() + "/ ", syncPath(), "Syncing", ""},
        {m_shared.path() + "/Missing", m_shared.path() + "/Missing", "Unavailable", "is not there"},
        {m_shared.path() + "/a-file.m4a", m_shared.path() + "/a-file.m4a", "Unavailable", "is not a folder"},
        {QUrl::fromLocalFile(syncPath()).toString(), syncPath(), "Syncing", ""},
        {"   ", syncPath(), "Syncing", ""}, // empty text changes nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        settings.chooseTypedFolder(c.typed);
        // The typed path is checked in the background. Waiting for the state alone would not do:
        // the missing folder and the plain file both end as "Unavailable", so the third row could
        // pass on the state left by the second. The chosen path tells them apart.
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return services().syncFolder().chosenFolder() == c.chosen && settings.stateText() == c.state; }));
        EXPECT_TRUE(settings.problemText().contains(c.problem)) << settings.problemText().toStdString();
    }
}

// Typing into the field and pressing Return uses the path: one that is not
// there is said under the box.
TEST_F(SyncFolderSettingsTest, ThePathFieldTakesATypedFolderOnReturn)
{
    signIn();
    ASSERT_NE(load("settings/AccountSettings.qml", {}, QSize(560, 620)), nullptr);
    settle();
    QQuickItem *field = child("syncFolderPath");
    ASSERT_TRUE(field);
    // Key presses go to the item with active focus, so the field must have it before anything is
    // typed.
    field->forceActiveFocus();
    // The folder is deliberately not created in this test, so the typed path leads nowhere.
    type(syncPath());
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return services().syncFolder().state() == SyncFolder::State::Unavailable; }));
    // A path that fails the check is still remembered and stays in the field, where it can be
    // corrected, while the note gives the reason.
    EXPECT_EQ(services().syncFolder().chosenFolder(), syncPath());
    EXPECT_EQ(field->property("text").toString(), syncPath());
    EXPECT_TRUE(child("syncFolderNote")->property("text").toString().contains("is not there"));
    EXPECT_TRUE(child("chooseSyncFolderButton")->isVisible());
}

TEST_F(SyncFolderSettingsTest, TheWindowsPlayerWaitsForTheSyncFoldersCopyAndPlaysIt)
{
    signIn();
    QDir().mkpath(syncPath());
    // Syncing has to be on before the recording is added, because this test needs the mirrored
    // copy to exist when the local file is deleted.
    test::runTask(services().syncFolder().choose(syncPath()));
    addRecording("elsewhere");
    // Made on the other computer: here only its copy, still arriving.
    const QString local = manager().recordingsFolder() + "/elsewhere.m4a";
    const QString copy = mirrorFolder() + "/elsewhere.m4a";
    ASSERT_TRUE(QFile::exists(copy));
    ASSERT_TRUE(QFile::remove(local));
    {
        // A modification time equal to the clock's present makes the copy look as if it were still
        // being written. The file must be open for its time to be set, and the block closes it
        // again before the player looks at it.
        QFile arriving(copy);
        ASSERT_TRUE(arriving.open(QIODevice::ReadWrite));
        arriving.setFileTime(clock().nowDateTime(), QFileDevice::FileModificationTime);
    }

    RecordingDetailBox box;
    box.setServices(&services());
    box.setManager(&manager());
    box.setSession(m_session);
    box.setSourceId("elsewhere");
    // Called last, once the services, the manager, the session and the recording's id are all in
    // place.
    box.appear();
    AudioPlayer *player = box.player();
    ASSERT_TRUE(player);
    settle();
    EXPECT_FALSE(player->isReady()) << "the copy is still arriving";

    // Time moves only on the fixture's clock, one second a turn, and settle() lets whatever has
    // come due run. The loop ends as soon as the player is ready and gives up after five simulated
    // seconds, so the test does not depend on the exact length of the wait.
    for (int second = 0; second < 5 && !player->isReady(); ++second) {
        clock().advance(1s);
        settle(50);
    }
    EXPECT_TRUE(player->isReady());
    // The player opens the copy in the sync folder itself; the deleted local path must not come
    // back as its source.
    EXPECT_EQ(player->currentUrl().toLocalFile(), copy);
}
