// Every way a stop can go: the synchronous return to idle, the save task, the
// backup fallback and the emergency copy. The completion runs exactly once.

#include "RecordingManagerFixture.h"

#include "platform/system/LogCapture.h"

#include <QFile>
#include <QFileInfo>

using namespace quorvel;
using namespace std::chrono_literals;

// Stops recordings under a scripted recorder and checks what stopAndWait() gathers: how often the
// completion ran, whether it ran before the stop returned, the record it got and the list at that
// moment. The script decides what the recorder leaves behind: a file of a given length, an emptied
// one or none. An empty or missing file falls back on its own checkpoint, while one with bytes
// that cannot be read as audio becomes an emergency copy.
class RecordingManagerStopTest : public test::RecordingManagerFixture
{
protected:
    // A running recording holds three timers, as the last test shows, so a count of zero means
    // that each of them was stopped.
    void expectIdle()
    {
        EXPECT_FALSE(manager().isRecording());
        EXPECT_FALSE(manager().isPaused());
        EXPECT_EQ(manager().recordingDuration(), 0.0);
        EXPECT_EQ(manager().audioLevels(), QList<qreal>(32, 0.0));
        EXPECT_EQ(clock().activeTimerCount(), 0);
        EXPECT_FALSE(manager().lastCheckpointDate().has_value());
    }
};

TEST_F(RecordingManagerStopTest, StoppingWithNothingRecordedAnswersAtOnce)
{
    LogCapture log;
    const StopOutcome outcome = stopAndWait();

    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(outcome.calledBeforeReturn);
    EXPECT_FALSE(outcome.record.has_value());
    EXPECT_TRUE(log.contains("⚠️ No recording to save"));
    expectIdle();
}

TEST_F(RecordingManagerStopTest, ARecordingIsSavedFirstInTheListWithTheFilesDurationAndSize)
{
    writeFile(".checkpoint_1700000000.0.m4a", "a stale checkpoint");
    // The file says 2.5 s while the clock will say 40 s, so the test can tell which of the two the
    // record takes.
    script().fileSeconds = 2.5;
    manager().startRecording();
    // Passing 30 s gives this recording a checkpoint of its own, which the save must remove along
    // with the stale one.
    clock().advance(40s);
    settle();
    manager().pauseRecording(); // a paused recording is saved like a running one
    LogCapture log;

    const StopOutcome outcome = stopAndWait();

    EXPECT_EQ(outcome.completions, 1);
    // With a file to save, the completion comes from the save task, after the stop has returned.
    EXPECT_FALSE(outcome.calledBeforeReturn);
    ASSERT_TRUE(outcome.record.has_value());
    const Recording &record = *outcome.record;
    EXPECT_EQ(record.id, "1767603600.0");
    EXPECT_EQ(record.fileName, "1767603600.0.m4a");
    EXPECT_EQ(record.createdAt, QDateTime::fromSecsSinceEpoch(1767603600));
    EXPECT_NEAR(record.duration, 2.5, 0.01);
    EXPECT_EQ(record.fileSize, QFileInfo(pathInFolder("1767603600.0.m4a")).size());
    EXPECT_TRUE(record.tags.isEmpty());
    EXPECT_FALSE(record.chatId || record.chatTitle || record.transcription || record.lessonTitle || record.notes);
    ASSERT_FALSE(outcome.recordingsAtCompletion.isEmpty());
    // The record must already be listed when the completion runs, so that a caller can look it up
    // there.
    EXPECT_EQ(outcome.recordingsAtCompletion.first(), record);
    EXPECT_TRUE(log.contains(QStringLiteral("📊 Recording file check - Exists: true, Size: %1 bytes").arg(*record.fileSize)));

    expectIdle();
    EXPECT_FALSE(manager().currentRecordingId().has_value());
    EXPECT_FALSE(manager().recordingStart().has_value());
    EXPECT_EQ(script().stopCalls, 1);
    // Checkpoints are gone: the stale one at once, this recording's after the save.
    EXPECT_EQ(folderContents(), QStringList{"1767603600.0.m4a"});
}

TEST_F(RecordingManagerStopTest, AFileWithoutALengthIsSavedWithTheElapsedTime)
{
    // A file length of 0 makes the save use the 7 s that passed on the clock.
    script().fileSeconds = 0;
    manager().startRecording();
    clock().advance(7s);

    const StopOutcome outcome = stopAndWait();

    ASSERT_TRUE(outcome.record.has_value());
    EXPECT_EQ(outcome.record->duration, 7.0);
}

TEST_F(RecordingManagerStopTest, AnEmptyOrMissingFileIsReplacedByItsCheckpoint)
{
    for (const auto fileAtStop : {test::RecorderScript::FileAtStop::Emptied, test::RecorderScript::FileAtStop::Removed}) {
        script().fileAtStop = fileAtStop;
        script().fileSeconds = 3.0;
        manager().startRecording();
        // Read before the stop, because going idle clears the id.
        const QString fileName = *manager().currentRecordingId() + ".m4a";
        // One full interval makes the checkpoint that the fallback needs.
        clock().advance(30s);
        settle();
        ASSERT_TRUE(QFile::exists(pathInFolder(".checkpoint_" + fileName)));
        LogCapture log;

        const StopOutcome outcome = stopAndWait();

        EXPECT_EQ(outcome.completions, 1);
        ASSERT_TRUE(outcome.record.has_value()) << log.lines().join('\n').toStdString();
        // The record keeps the recording's own name: the checkpoint's audio takes the place of the
        // lost file, and the checkpoint itself is gone afterwards.
        EXPECT_EQ(outcome.record->fileName, fileName);
        EXPECT_NEAR(outcome.record->duration, 3.0, 0.01);
        EXPECT_TRUE(log.contains("❌ Recording file is missing or empty!"));
        EXPECT_TRUE(log.contains("✅ Found backup recording, using that instead"));
        EXPECT_FALSE(QFile::exists(pathInFolder(".checkpoint_" + fileName)));
        EXPECT_GT(QFileInfo(pathInFolder(fileName)).size(), 0);
        // With the 30 s above, the second round starts at 1767603635 and so under another name.
        clock().advance(5s);
    }
}

TEST_F(RecordingManagerStopTest, AMissingFileWithoutItsOwnBackupIsLostButNoOtherFileIsTaken)
{
    writeFile("backup_lecture.m4a", "an imported file");
    writeFile("interrupted_talk.m4a", "an imported file");
    script().fileAtStop = test::RecorderScript::FileAtStop::Removed;
    // The clock does not move before the stop, so no checkpoint exists for this recording.
    manager().startRecording();
    LogCapture log;

    const StopOutcome outcome = stopAndWait();

    EXPECT_EQ(outcome.completions, 1);
    EXPECT_FALSE(outcome.record.has_value());
    EXPECT_TRUE(outcome.recordingsAtCompletion.isEmpty());
    EXPECT_TRUE(log.contains("📊 Recording file check - Exists: false, Size: 0 bytes"));
    EXPECT_TRUE(log.contains("❌ No backup found, recording may be lost"));
    EXPECT_EQ(folderContents(), QStringList({"backup_lecture.m4a", "interrupted_talk.m4a"}));
    expectIdle();
}

TEST_F(RecordingManagerStopTest, AFileThatCannotBeReadIsKeptAsAnEmergencyCopy)
{
    manager().startRecording();
    clock().advance(12s);
    // These bytes pass the check for an empty file and fail only when read as audio. At 12 s there
    // is no checkpoint yet either.
    writeFile("1767603600.0.m4a", QByteArray(4096, 'x'));
    LogCapture log;

    const StopOutcome outcome = stopAndWait();

    EXPECT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.record.has_value());
    // The name takes the time of the copy, 1767603600 + 12, while the record keeps the start and
    // the elapsed 12 s.
    EXPECT_EQ(outcome.record->fileName, "emergency_1767603612.0.m4a");
    EXPECT_EQ(outcome.record->lessonTitle, "Emergency backup");
    EXPECT_EQ(outcome.record->createdAt, QDateTime::fromSecsSinceEpoch(1767603600));
    EXPECT_EQ(outcome.record->duration, 12.0);
    EXPECT_EQ(outcome.recordingsAtCompletion.first(), *outcome.record);
    EXPECT_EQ(log.lines().filter("❌ Error saving recording: ").size(), 1);
    // Nothing is lost: the recorded file stays beside its copy.
    EXPECT_TRUE(QFile::exists(pathInFolder("1767603600.0.m4a")));
    EXPECT_TRUE(QFile::exists(pathInFolder("emergency_1767603612.0.m4a")));
}

TEST_F(RecordingManagerStopTest, ANewRecordingMayStartWhileThePreviousOneIsSaved)
{
    manager().startRecording();
    // File names come from the start time, so the second recording needs a later one to get its
    // own file.
    clock().advance(2s);
    std::optional<Recording> saved;
    int completions = 0;
    // stopAndWait() would run the save to its end; here the next start has to come while it is
    // pending.
    manager().stopRecording([&](const std::optional<Recording> &record) {
        ++completions;
        saved = record;
    });
    manager().startRecording();
    EXPECT_TRUE(manager().isRecording());
    EXPECT_EQ(manager().currentRecordingId(), "1767603602.0");

    settle();

    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->id, "1767603600.0");
    EXPECT_TRUE(manager().isRecording());
    // These are the second recording's timers: finishing the first one's save must not stop them.
    EXPECT_EQ(clock().activeTimerCount(), 3);
}
