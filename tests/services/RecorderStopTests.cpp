// Every way a stop can go: the synchronous return to idle, the save task, the
// backup fallback, the emergency copy, and a recording that fails part-way.
// The completion runs exactly once.

#include "RecorderFixture.h"

#include "platform/system/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace quorvel;
using namespace std::chrono_literals;

class RecorderStopTest : public test::RecorderFixture
{
protected:
    // Describes the state that every finished stop must reach, whether or not a record came out of
    // it. The level list keeps its 32 entries and is zeroed rather than emptied, and no timer may
    // survive.
    void expectIdle()
    {
        EXPECT_FALSE(recorder().isRecording());
        EXPECT_FALSE(recorder().isPaused());
        EXPECT_EQ(recorder().recordingDuration(), 0.0);
        EXPECT_EQ(recorder().audioLevels(), QList<qreal>(32, 0.0));
        EXPECT_EQ(clock().activeTimerCount(), 0);
        EXPECT_FALSE(recorder().lastCheckpointDate().has_value());
    }
};

TEST_F(RecorderStopTest, StoppingWithNothingRecordedAnswersAtOnce)
{
    LogCapture log;
    const StopOutcome outcome = stopAndWait();

    EXPECT_EQ(outcome.completions, 1);
    // With nothing to save there is no task to wait for, so the completion runs inside the stop
    // call itself. Callers must be ready for that.
    EXPECT_TRUE(outcome.calledBeforeReturn);
    EXPECT_FALSE(outcome.record.has_value());
    EXPECT_TRUE(log.contains("⚠️ No recording to save"));
    expectIdle();
}

TEST_F(RecorderStopTest, ARecordingIsSavedFirstInTheListWithTheFilesDurationAndSize)
{
    // This checkpoint carries another recording's id, so it can only disappear through the general
    // cleanup.
    writeFile(".checkpoint_1700000000.0.m4a", "a stale checkpoint");
    // The file claims 2.5 s while the clock runs for 40 s, so the duration in the record shows
    // which of the two was used.
    script().fileSeconds = 2.5;
    recorder().startRecording();
    clock().advance(40s);
    // The checkpoint due at 30 s is on disk after this, which gives the cleanup after the save
    // something to remove.
    settle();
    recorder().pauseRecording(); // a paused recording is saved like a running one
    LogCapture log;

    const StopOutcome outcome = stopAndWait();

    EXPECT_EQ(outcome.completions, 1);
    // Unlike the stop with nothing recorded, this one hands the file to a task, and the completion
    // comes after the call has returned.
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
    // Calling first() on an empty list is not allowed, so the test must end here if nothing was
    // announced.
    ASSERT_FALSE(outcome.recordingsAtCompletion.isEmpty());
    // The list was taken at the moment of completion, so this also proves the order: the record is
    // announced first and the completion runs afterwards.
    EXPECT_EQ(outcome.recordingsAtCompletion.first(), record);
    EXPECT_TRUE(
        log.contains(QStringLiteral("📊 Recording file check - Exists: true, Size: %1 bytes").arg(*record.fileSize)));

    expectIdle();
    EXPECT_FALSE(recorder().currentRecordingId().has_value());
    EXPECT_FALSE(recorder().recordingStart().has_value());
    EXPECT_EQ(script().stopCalls, 1);
    // Checkpoints are gone: the stale one at once, this recording's after the save.
    EXPECT_EQ(folderContents(), QStringList{"1767603600.0.m4a"});
}

TEST_F(RecorderStopTest, AFileWithoutALengthIsSavedWithTheElapsedTime)
{
    // A file that reports no length would give a useless duration of 0, so the 7 s on the clock
    // take its place.
    script().fileSeconds = 0;
    recorder().startRecording();
    clock().advance(7s);

    const StopOutcome outcome = stopAndWait();

    ASSERT_TRUE(outcome.record.has_value());
    EXPECT_EQ(outcome.record->duration, 7.0);
}

TEST_F(RecorderStopTest, AnEmptyOrMissingFileIsReplacedByItsCheckpoint)
{
    // Both kinds of damage happen at the stop, after a good checkpoint exists, and must lead to
    // the same result.
    for (const auto fileAtStop :
         {test::RecorderScript::FileAtStop::Emptied, test::RecorderScript::FileAtStop::Removed}) {
        script().fileAtStop = fileAtStop;
        script().fileSeconds = 3.0;
        recorder().startRecording();
        const QString fileName = *recorder().currentRecordingId() + ".m4a";
        // A checkpoint first exists after 30 s, and without it the fallback would have nothing to
        // use.
        clock().advance(30s);
        settle();
        ASSERT_TRUE(QFile::exists(pathInFolder(".checkpoint_" + fileName)));
        LogCapture log;

        const StopOutcome outcome = stopAndWait();

        EXPECT_EQ(outcome.completions, 1);
        ASSERT_TRUE(outcome.record.has_value()) << log.lines().join('\n').toStdString();
        EXPECT_EQ(outcome.record->fileName, fileName);
        // The 3 s come from the restored audio. The elapsed time would have given 30 s.
        EXPECT_NEAR(outcome.record->duration, 3.0, 0.01);
        EXPECT_TRUE(log.contains("❌ Recording file is missing or empty!"));
        EXPECT_TRUE(log.contains("✅ Found backup recording, using that instead"));
        // The checkpoint ends up under the recording's own name, so the record needs no special
        // file name and no second copy remains.
        EXPECT_FALSE(QFile::exists(pathInFolder(".checkpoint_" + fileName)));
        EXPECT_GT(QFileInfo(pathInFolder(fileName)).size(), 0);
        // The second round then starts at 35 s and gets another id, so it cannot find files of the
        // first.
        clock().advance(5s);
    }
}

TEST_F(RecorderStopTest, AMissingFileWithoutItsOwnBackupIsLostButNoOtherFileIsTaken)
{
    writeFile("backup_lecture.m4a", "an imported file");
    writeFile("interrupted_talk.m4a", "an imported file");
    script().fileAtStop = test::RecorderScript::FileAtStop::Removed;
    // The clock does not move before the stop, so no checkpoint is written and only the two
    // imported files are there to be mistaken for a backup.
    recorder().startRecording();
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

TEST_F(RecorderStopTest, AFileThatCannotBeReadIsKeptAsAnEmergencyCopy)
{
    recorder().startRecording();
    clock().advance(12s);
    // The bytes make the file neither missing nor empty, so the checkpoint fallback does not
    // apply, but they are no readable audio. At 12 s there is no checkpoint yet either.
    writeFile("1767603600.0.m4a", QByteArray(4096, 'x'));
    LogCapture log;

    const StopOutcome outcome = stopAndWait();

    EXPECT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.record.has_value());
    // The name holds the time of the copy, 1767603600 + 12, while the creation date stays at the
    // start of the recording.
    EXPECT_EQ(outcome.record->fileName, "emergency_1767603612.0.m4a");
    EXPECT_EQ(outcome.record->lessonTitle, "Emergency backup");
    EXPECT_EQ(outcome.record->createdAt, QDateTime::fromSecsSinceEpoch(1767603600));
    // The length cannot be read from this file, so the elapsed time is used.
    EXPECT_EQ(outcome.record->duration, 12.0);
    EXPECT_EQ(outcome.recordingsAtCompletion.first(), *outcome.record);
    EXPECT_EQ(log.lines().filter("❌ Error saving recording: ").size(), 1);
    // Nothing is lost: the recorded file stays beside its copy.
    EXPECT_TRUE(QFile::exists(pathInFolder("1767603600.0.m4a")));
    EXPECT_TRUE(QFile::exists(pathInFolder("emergency_1767603612.0.m4a")));
}

TEST_F(RecorderStopTest, ANewRecordingMayStartWhileThePreviousOneIsSaved)
{
    recorder().startRecording();
    // Without these two seconds both recordings would start at the same time and share one id and
    // one file.
    clock().advance(2s);
    std::optional<Recording> saved;
    int completions = 0;
    // The callback refers to local variables, so the save has to finish within this test, which
    // settle() below ensures.
    recorder().stopRecording([&](const std::optional<Recording> &record) {
        ++completions;
        saved = record;
    });
    recorder().startRecording();
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_EQ(recorder().currentRecordingId(), "1767603602.0");

    settle();

    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->id, "1767603600.0");
    // The end of the first save must not reset the state of the second recording, whose three
    // timers are the ones counted here.
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_EQ(clock().activeTimerCount(), 3);
}

TEST_F(RecorderStopTest, ARecordingThatFailsPartWayStopsAndKeepsWhatWasWritten)
{
    for (const bool paused : {false, true}) {
        script().fileSeconds = 2.5;
        recorder().startRecording();
        // The id and start time are read now because the stop clears the current id.
        const QString id = *recorder().currentRecordingId();
        const QDateTime started = clock().nowDateTime();
        clock().advance(40s);
        settle();
        if (paused)
            recorder().pauseRecording();
        QSignalSpy reasons(&recorder(), &Recorder::interruptionErrorChanged);
        LogCapture log;
        // Saved records add up over both rounds, so each round compares with the count before its
        // own failure.
        const qsizetype savedBefore = saved().size();

        script().fail(QStringLiteral("No space left on device"));

        // Published at once for the recorder bar; the stop follows on the
        // next turn of the event loop.
        EXPECT_EQ(recorder().interruptionError(), "No space left on device");
        EXPECT_EQ(reasons.count(), 1);
        EXPECT_TRUE(log.contains("❌ Recording stopped: No space left on device"));
        settle();

        expectIdle();
        EXPECT_FALSE(recorder().currentRecordingId().has_value());
        ASSERT_EQ(saved().size(), savedBefore + 1) << "paused " << paused;
        // The reference points into the fixture's list, so it may be used only while nothing more
        // is saved.
        const Recording &record = saved().last();
        EXPECT_EQ(record.id, id);
        EXPECT_EQ(record.fileName, id + ".m4a");
        EXPECT_EQ(record.createdAt, started);
        EXPECT_NEAR(record.duration, 2.5, 0.01);
        EXPECT_GT(QFileInfo(pathInFolder(id + ".m4a")).size(), 0);
        EXPECT_FALSE(QFile::exists(pathInFolder(".checkpoint_" + id + ".m4a")));

        // The reason stays on show until the next recording starts.
        clock().advance(5s);
        EXPECT_EQ(recorder().interruptionError(), "No space left on device");
        recorder().startRecording();
        EXPECT_TRUE(recorder().interruptionError().isEmpty());
        // Discarding keeps this extra recording out of the saved list. The next round starts at
        // the same clock time and so reuses its id, which is why settle() must let the discard
        // finish first.
        recorder().discardRecording();
        settle();
    }
}

TEST_F(RecorderStopTest, AFailureSavesTheRecordingOnceWhateverCameFirst)
{
    // The user stopped before the stop the failure asked for.
    recorder().startRecording();
    // The failure only asks for a stop on a later turn of the event loop, so the user's stop gets
    // in before it. The later one then finds nothing to stop and must not save again.
    script().fail(QStringLiteral("Input/output error"));
    const StopOutcome outcome = stopAndWait();
    EXPECT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.record.has_value());
    EXPECT_EQ(saved().size(), 1);
    EXPECT_EQ(script().stopCalls, 1);

    // A recorder that is no longer the running one is not listened to.
    const AudioRecorder::FailureHandler stale = script().failureHandler;
    clock().advance(5s);
    recorder().startRecording();
    script().failureHandler = stale;
    script().fail(QStringLiteral("late news"));
    // A stop wrongly asked for by the old handler would run here, so checking before this point
    // would miss it.
    settle();
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_TRUE(recorder().interruptionError().isEmpty());
    EXPECT_EQ(saved().size(), 1);
}
