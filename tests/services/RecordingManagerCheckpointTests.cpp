// Checkpoint copies every 30 s, the backup a stop may fall back on, and the
// emergency copy.

#include "RecordingManagerFixture.h"
#include "models/DoubleText.h"

#include "platform/system/LogCapture.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>

using namespace quorvel;
using namespace std::chrono_literals;

// Drives a recording manager with a scripted recorder and a manual clock, and judges its
// checkpoints by the names and bytes left in a temporary folder. Two tests record, step the clock
// by 30 s and call settle() before they look, so no test waits in real time. The others lay out
// files by hand and call the cleanup, the recovery or the emergency copy directly, without a
// recording running. Folder listings are compared whole, so a stray or missing file fails a test
// too.
class RecordingManagerCheckpointTest : public test::RecordingManagerFixture
{
protected:
    // A file that cannot be opened gives the same empty bytes as an empty one; tests that care
    // about the difference ask QFile::exists.
    QByteArray contents(const QString &name) const
    {
        QFile file(pathInFolder(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(RecordingManagerCheckpointTest, EveryThirtySecondsTheFileIsCopiedWithoutPausingTheRecorder)
{
    LogCapture log;
    manager().startRecording();

    clock().advance(30s);
    settle();

    // The file is named after its start on the manual clock: 1767603600 is 2026-01-05 09:00:00
    // UTC, which is why the log line below reads 09:00:30.
    EXPECT_EQ(contents(".checkpoint_1767603600.0.m4a"), contents("1767603600.0.m4a"));
    EXPECT_EQ(manager().lastCheckpointDate(), clock().nowDateTime());
    EXPECT_TRUE(log.contains("✅ Recording checkpoint created at 2026-01-05 09:00:30 +0000"));
    EXPECT_EQ(script().pauseCalls, 0);
    EXPECT_TRUE(script().recording);

    // The next checkpoint replaces the copy with the file as it now stands.
    writeFile("1767603600.0.m4a", "grown audio");
    clock().advance(30s);
    settle();
    EXPECT_EQ(contents(".checkpoint_1767603600.0.m4a"), "grown audio");
    // Two checkpoints have run by now, yet one copy is there: the name comes from the recording,
    // not from the time of the copy.
    EXPECT_EQ(folderContents(), QStringList({".checkpoint_1767603600.0.m4a", "1767603600.0.m4a"}));
}

TEST_F(RecordingManagerCheckpointTest, NoCheckpointWhilePausedAndAFailedCopyIsLoggedOnly)
{
    manager().startRecording();
    manager().pauseRecording();
    // A whole interval passes while paused, so a copy would have been due here.
    clock().advance(30s);
    settle();
    EXPECT_FALSE(QFile::exists(pathInFolder(".checkpoint_1767603600.0.m4a")));
    EXPECT_FALSE(manager().lastCheckpointDate().has_value());

    // A folder in the way of the copy.
    manager().resumeRecording();
    // The inner folder keeps the obstacle from being empty, so neither a plain rmdir nor a rename
    // over it can clear the way.
    QDir(recordingsFolder()).mkpath(".checkpoint_1767603600.0.m4a/inside");
    LogCapture log;
    clock().advance(30s);
    settle();
    EXPECT_EQ(log.lines().filter("❌ Failed to create checkpoint: ").size(), 1) << log.lines().join('\n').toStdString();
    // The date stands for the last copy that succeeded, so a failed first attempt leaves it unset.
    EXPECT_FALSE(manager().lastCheckpointDate().has_value());
    EXPECT_TRUE(manager().isRecording());
    EXPECT_TRUE(script().recording);
}

TEST_F(RecordingManagerCheckpointTest, RemoveCheckpointsTakesEveryCheckpointButTheKeptOne)
{
    for (const char *name : {".checkpoint_a.m4a", ".checkpoint_b.m4a", "a.m4a", ".hidden", "backup_a.m4a"})
        writeFile(name, "x");

    // The argument is the recording's file name, not the checkpoint's: "b.m4a" spares
    // ".checkpoint_b.m4a".
    manager().removeCheckpoints("b.m4a");

    EXPECT_EQ(folderContents(), QStringList({".checkpoint_b.m4a", ".hidden", "a.m4a", "backup_a.m4a"}));
}

TEST_F(RecordingManagerCheckpointTest, OnlyTheRecordingsOwnCheckpointCanStandInForIt)
{
    // Files that look like backups but were not written for this recording.
    writeFile("backup_lecture.m4a", "an imported file");
    writeFile("interrupted_1767603600.0.m4a", "an imported file");
    writeFile(".checkpoint_1700000000.0.m4a", "another recording's checkpoint");
    EXPECT_FALSE(manager().recoverInterruptedRecordings("1767603600.0.m4a").has_value());

    // The name now matches, but a copy without bytes is no better than none.
    writeFile(".checkpoint_1767603600.0.m4a", "");
    EXPECT_FALSE(manager().recoverInterruptedRecordings("1767603600.0.m4a").has_value()) << "an empty copy";

    writeFile(".checkpoint_1767603600.0.m4a", "audio");
    EXPECT_EQ(manager().recoverInterruptedRecordings("1767603600.0.m4a"),
              pathInFolder(".checkpoint_1767603600.0.m4a"));
}

TEST_F(RecordingManagerCheckpointTest, AnEmergencyCopyIsANewFileWithItsOwnRecord)
{
    writeFile("take.m4a", "audio");
    const QDateTime started = clock().nowDateTime().addSecs(-90);
    // The clock now stands at 1767603600.25, so a name built from whole seconds would not match.
    clock().advance(250ms);
    const QString name = "emergency_" + doubleText(clock().secondsSince1970()) + ".m4a";

    const auto emergency = test::runTask(manager().createEmergencyBackup(pathInFolder("take.m4a"), started, 90.0));

    ASSERT_TRUE(emergency.has_value());
    EXPECT_EQ(emergency->fileName, name);
    EXPECT_EQ(contents(name), "audio");
    // A UUID's text with hyphens and without braces has 36 characters.
    EXPECT_EQ(emergency->id.size(), 36);
    EXPECT_EQ(emergency->id, emergency->id.toUpper());
    EXPECT_EQ(emergency->createdAt, started);
    EXPECT_EQ(emergency->duration, 90.0);
    EXPECT_EQ(emergency->fileSize, 0);
    EXPECT_EQ(emergency->lessonTitle, "Emergency backup");
    EXPECT_EQ(emergency->tags, QStringList({"emergency", "recovered"}));
    EXPECT_EQ(emergency->notes, "This recording was recovered after an interruption.");
    EXPECT_FALSE(emergency->chatId.has_value());
    // Making the copy does not list it; joining the list is a separate step, taken when a stop
    // falls back on the copy.
    EXPECT_TRUE(manager().recordings().isEmpty());

    const auto none = test::runTask(manager().createEmergencyBackup(pathInFolder("missing.m4a"), started, 1.0));
    EXPECT_FALSE(none.has_value());
    // The failed second call leaves no empty or partial file behind.
    EXPECT_EQ(folderContents(), QStringList({name, "take.m4a"}));
}
