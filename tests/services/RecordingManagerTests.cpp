// The recordings store as the application sees it: its parts wired
// together (a save joins the local list, a discard takes the photos along, a
// failure part-way is published), and recordings private on disk.

#include "RecordingManagerFixture.h"

#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace quorvel;
using namespace std::chrono_literals;

// Runs whole recordings through the manager and looks at what is left: the list, the folder, the
// published errors and the file modes. The recorder follows a script and the clock is moved by
// hand, with settle() letting background work end before a check. Files are written into the
// folder by hand where a test needs photos, an older recording or audio that cannot be read.
class RecordingManagerTest : public test::RecordingManagerFixture
{
};

TEST_F(RecordingManagerTest, AFreshManagerIsIdleWithThirtyTwoZeroLevels)
{
    EXPECT_FALSE(manager().isRecording());
    EXPECT_FALSE(manager().isPaused());
    EXPECT_EQ(manager().recordingDuration(), 0.0);
    EXPECT_EQ(manager().audioLevels(), QList<qreal>(32, 0.0));
    EXPECT_TRUE(manager().recordings().isEmpty());
    EXPECT_TRUE(QFileInfo(recordingsFolder()).isDir());
    EXPECT_EQ(clock().activeTimerCount(), 0);
}

TEST_F(RecordingManagerTest, DiscardRemovesTheRecordingEverywhereAndNothingBringsItBack)
{
    // An older recording and its checkpoint must outlast the discard, which may take only files of
    // the current recording.
    writeFile("1700000000.0.m4a", "an older recording");
    writeFile(".checkpoint_1700000000.0.m4a", "its checkpoint");
    manager().startRecording();
    clock().advance(30s);
    settle();
    writeFile("1767603600.0_photo_0.jpg", "photo");
    // The gap after photo 0 is deliberate: a removal that counts up and stops at the first missing
    // number would leave photo 3 behind.
    writeFile("1767603600.0_photo_3.jpg", "photo");
    ASSERT_TRUE(QFile::exists(pathInFolder(".checkpoint_1767603600.0.m4a")));

    manager().discardRecording();
    // A checkpoint or save still under way gets its chance here to bring the file back.
    settle();

    EXPECT_FALSE(manager().isRecording());
    EXPECT_EQ(clock().activeTimerCount(), 0);
    EXPECT_EQ(manager().audioLevels(), QList<qreal>(32, 0.0));
    EXPECT_EQ(manager().recordingDuration(), 0.0);
    EXPECT_FALSE(manager().currentRecordingId().has_value());
    EXPECT_FALSE(manager().recordingStart().has_value());
    EXPECT_EQ(folderContents(), QStringList({".checkpoint_1700000000.0.m4a", "1700000000.0.m4a"}));
    for (const Recording &record : manager().recordings())
        EXPECT_NE(record.id, "1767603600.0");
}

TEST_F(RecordingManagerTest, ASavedRecordingOrItsEmergencyCopyIsFirstInTheListWhenTheCompletionRuns)
{
    // Both rounds use one manager; the second starts 12 s later and so has its own id.
    for (const bool unreadable : {false, true}) {
        manager().startRecording();
        const QString id = *manager().currentRecordingId();
        clock().advance(12s);
        if (unreadable)
            writeFile(id + ".m4a", QByteArray(4096, 'x'));

        const StopOutcome outcome = stopAndWait();

        ASSERT_TRUE(outcome.record.has_value()) << "unreadable " << unreadable;
        // Only the unreadable file may come back as an emergency copy; the other keeps its own
        // name.
        EXPECT_EQ(outcome.record->fileName.startsWith("emergency_"), unreadable);
        ASSERT_FALSE(outcome.recordingsAtCompletion.isEmpty());
        EXPECT_EQ(outcome.recordingsAtCompletion.first(), *outcome.record);
    }
}

TEST_F(RecordingManagerTest, ARecordingThatFailsPartWayIsSavedAndSaysWhyUntilTheNextStart)
{
    manager().startRecording();
    clock().advance(12s);
    // Set up after the first start, so only the changes from the failure onwards are counted.
    QSignalSpy reasons(&manager(), &RecordingManager::interruptionErrorChanged);

    // The test never calls stop: the manager has to end and save the recording by itself.
    script().fail(QStringLiteral("No space left on device"));
    settle();

    EXPECT_FALSE(manager().isRecording());
    EXPECT_EQ(manager().interruptionError(), "No space left on device");
    EXPECT_TRUE(manager().startError().isEmpty()) << "the start went well";
    ASSERT_FALSE(manager().recordings().isEmpty());
    EXPECT_EQ(manager().recordings().first().id, "1767603600.0");

    manager().startRecording();
    EXPECT_TRUE(manager().interruptionError().isEmpty());
    // One change sets the reason at the failure, the other clears it at the next start.
    EXPECT_EQ(reasons.count(), 2);
}

TEST_F(RecordingManagerTest, RecordingsAndTheirFolderAreTheUsersAloneWhateverTheUmask)
{
    // With a umask of 0 nothing is masked off, so 0600 and 0700 can only come from the manager.
    // Under a umask of 077 a file created with 0666 would end up as 0600 and the test would prove
    // nothing.
    const test::ScopedUmask everyoneMayRead(0);
    // A folder an earlier release left open to everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(recordingsFolder()).constData(), 0777), 0);
    // The folder already exists, so the call must tighten the mode of an old folder and not just
    // set that of a new one.
    manager().createRecordingsDirectory();
    EXPECT_EQ(modeOf(recordingsFolder()), 0700);

    manager().startRecording();
    const QString id = *manager().currentRecordingId();
    EXPECT_EQ(modeOf(pathInFolder(id + ".m4a")), 0600) << "while it records";
    clock().advance(30s);
    settle();
    EXPECT_EQ(modeOf(pathInFolder(".checkpoint_" + id + ".m4a")), 0600);
    test::runTask(manager().saveSessionPhotos({QImage(8, 8, QImage::Format_RGB32)}, id));
    EXPECT_EQ(modeOf(manager().sessionPhotoPath(id, 0)), 0600);
    const StopOutcome outcome = stopAndWait();
    ASSERT_TRUE(outcome.record.has_value());
    EXPECT_EQ(modeOf(pathInFolder(outcome.record->fileName)), 0600);

    // The source is the saved file, which stays in place after the stop; the copy is a new file
    // and needs the private mode set for itself.
    const auto emergency =
        test::runTask(manager().createEmergencyBackup(pathInFolder(id + ".m4a"), clock().nowDateTime(), 1.0));
    ASSERT_TRUE(emergency.has_value());
    EXPECT_EQ(modeOf(pathInFolder(emergency->fileName)), 0600);
}
