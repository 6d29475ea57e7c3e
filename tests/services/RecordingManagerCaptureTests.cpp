// Starting, pausing, resuming and discarding with a scripted recorder; the
// three timers on the manual clock.

#include "RecordingManagerFixture.h"
#include "models/DoubleText.h"

#include "platform/system/LogCapture.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace quorvel;
using namespace std::chrono_literals;

class RecordingManagerCaptureTest : public test::RecordingManagerFixture
{
};

// Creating the manager already makes the recordings folder but starts no timer. The 32 zeros mean
// that the meter has its full length before the first sound.
TEST_F(RecordingManagerCaptureTest, AFreshManagerIsIdleWithThirtyTwoZeroLevels)
{
    EXPECT_FALSE(manager().isRecording());
    EXPECT_FALSE(manager().isPaused());
    EXPECT_EQ(manager().recordingDuration(), 0.0);
    EXPECT_EQ(manager().audioLevels(), QList<qreal>(32, 0.0));
    EXPECT_TRUE(manager().recordings().isEmpty());
    EXPECT_TRUE(QFileInfo(recordingsFolder()).isDir());
    EXPECT_EQ(clock().activeTimerCount(), 0);
}

// An id must read back as the same number, in as few digits as that takes. A whole number keeps
// ".0", and 0.1 + 0.2 needs all its digits, since "0.3" would be another double.
TEST_F(RecordingManagerCaptureTest, RecordingIdsAreTheStartTimeAsTheShortestDecimalWithAFraction)
{
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {1767603600.0, "1767603600.0"},
        {1767603600.25, "1767603600.25"},
        {1700000000.123456, "1700000000.123456"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(doubleText(entry.seconds), entry.text);
}

TEST_F(RecordingManagerCaptureTest, StartRecordsIntoTheRecordingsFolderAndRunsThreeTimers)
{
    manager().startRecording();

    EXPECT_TRUE(manager().isRecording());
    EXPECT_FALSE(manager().isPaused());
    // The id is the manual clock's time at the start, and the file name is that id plus ".m4a".
    EXPECT_EQ(manager().currentRecordingId(), "1767603600.0");
    EXPECT_EQ(script().filePaths, QStringList{pathInFolder("1767603600.0.m4a")});
    EXPECT_TRUE(script().meteringEnabled);
    EXPECT_TRUE(script().recording);
    EXPECT_EQ(manager().recordingStart(), clock().nowDateTime());
    EXPECT_EQ(clock().activeTimerCount(), 3);
    EXPECT_TRUE(manager().startError().isEmpty());

    // A later recording gets another id and file.
    manager().discardRecording();
    // Ids come from the clock, so it must move for a new one: 1767603600 + 1.5 gives
    // "1767603601.5".
    clock().advance(1500ms);
    manager().startRecording();
    EXPECT_EQ(manager().currentRecordingId(), "1767603601.5");
}

TEST_F(RecordingManagerCaptureTest, StartWhileRecordingChangesNothing)
{
    manager().startRecording();
    clock().advance(2s);
    manager().startRecording();

    EXPECT_EQ(script().created, 1);
    EXPECT_EQ(clock().activeTimerCount(), 3);
    EXPECT_EQ(manager().currentRecordingId(), "1767603600.0");
    // Still counted from the first start. A restart would have put the duration back to 0.
    EXPECT_EQ(manager().recordingDuration(), 2.0);
}

// A start can fail at two points: when the recorder is created, or when a created recorder is told
// to record. Both must end in the same idle state, with the reason kept in startError() and in the
// log.
TEST_F(RecordingManagerCaptureTest, AFailedStartEndsIdleWithTheReasonAndNoFile)
{
    const struct
    {
        std::optional<QString> creationError;
        std::optional<QString> recordError;
    } cases[] = {
        {QStringLiteral("Cannot create 1767603600.0.m4a: Permission denied"), std::nullopt},
        {std::nullopt, QStringLiteral("No microphone was found")},
        {std::nullopt, QStringLiteral("The microphone \"USB\" could not be opened")},
    };
    for (const auto &entry : cases) {
        script().creationError = entry.creationError;
        script().recordError = entry.recordError;
        const QString reason = entry.creationError.value_or(entry.recordError.value_or(QString()));
        LogCapture log;
        int recordingChanges = 0;
        const auto connection = QObject::connect(&manager(), &RecordingManager::isRecordingChanged,
                                                 [&] { ++recordingChanges; });

        manager().startRecording();

        EXPECT_FALSE(manager().isRecording()) << reason.toStdString();
        // The signal must not fire at all. A start that announced itself and then took it back
        // would count two changes.
        EXPECT_EQ(recordingChanges, 0);
        // The lambda refers to this round's counter, so the connection must not outlive the round.
        QObject::disconnect(connection);
        EXPECT_EQ(clock().activeTimerCount(), 0);
        EXPECT_EQ(manager().startError(), reason);
        EXPECT_TRUE(log.contains(QStringLiteral("Recording failed: ") + reason));
        EXPECT_TRUE(folderContents().isEmpty()) << folderContents().join(' ').toStdString();
    }

    // The next start that works clears the error.
    script().recordError.reset();
    script().creationError.reset();
    manager().startRecording();
    EXPECT_TRUE(manager().isRecording());
    EXPECT_TRUE(manager().startError().isEmpty());
}

// The duration stands at 3 during the ten seconds of pause and jumps on resuming: 3 + 10 + 1 = 14.
// It is the time since the start, not the length of the audio.
TEST_F(RecordingManagerCaptureTest, TheElapsedTimeCountsPausesAndOnlyTheCheckpointTimerRunsWhilePaused)
{
    manager().startRecording();
    clock().advance(3s);
    EXPECT_EQ(manager().recordingDuration(), 3.0);

    manager().pauseRecording();
    EXPECT_TRUE(manager().isPaused());
    EXPECT_FALSE(script().recording);
    EXPECT_EQ(clock().activeTimerCount(), 1);
    clock().advance(10s);
    EXPECT_EQ(manager().recordingDuration(), 3.0);

    manager().resumeRecording();
    EXPECT_TRUE(script().recording);
    EXPECT_EQ(clock().activeTimerCount(), 3);
    clock().advance(1s);
    EXPECT_EQ(manager().recordingDuration(), 14.0);

    // Resuming what is not paused, or pausing twice, starts no second timer.
    manager().resumeRecording();
    manager().pauseRecording();
    manager().pauseRecording();
    EXPECT_EQ(clock().activeTimerCount(), 1);
    // One call from the first pause and one from the pause after resuming. The repeated pause
    // never reaches the recorder.
    EXPECT_EQ(script().pauseCalls, 2);
}

// The range from -55 to 0 maps linearly to 0 to 1, so -27.5 gives (-27.5 + 55) / 55 = 0.5, and
// powers outside it are clamped. NaN compares false with every limit, so clamping alone wouldn't
// settle it; it has to come out as 0.
TEST_F(RecordingManagerCaptureTest, PowersMapToLevelsBetweenZeroAndOne)
{
    const struct
    {
        float power;
        double level;
    } cases[] = {
        {3.0f, 1.0},
        {0.0f, 1.0},
        {-27.5f, 0.5},
        {-55.0f, 0.0},
        {-80.0f, 0.0},
        {std::numeric_limits<float>::quiet_NaN(), 0.0},
        {-std::numeric_limits<float>::infinity(), 0.0},
    };
    for (const auto &entry : cases)
        EXPECT_DOUBLE_EQ(RecordingManager::levelForPower(entry.power), entry.level) << entry.power;
}

TEST_F(RecordingManagerCaptureTest, TheMeterKeepsTheThirtyTwoNewestLevelsOneChangePerTick)
{
    for (int tick = 1; tick <= 40; ++tick)
        script().powers.push_back(-55.0f + float(tick)); // levels tick/55
    manager().startRecording();
    int changes = 0;
    // Connected after the start, so only changes made by the ticks are counted.
    QObject::connect(&manager(), &RecordingManager::audioLevelsChanged, [&] { ++changes; });

    // Forty ticks of 50 ms, one for each scripted power.
    clock().advance(40 * 50ms);

    EXPECT_EQ(changes, 40);
    const QList<qreal> levels = manager().audioLevels();
    ASSERT_EQ(levels.size(), 32);
    // Of the levels 1/55 to 40/55 the oldest eight have dropped out, so index 0 holds 9/55 and
    // index 31 holds 40/55. The small tolerance covers the powers being floats.
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(levels[i], (9 + i) / 55.0, 1e-6) << i;

    // Paused, the meter stands still and keeps its levels.
    manager().pauseRecording();
    clock().advance(1s);
    EXPECT_EQ(manager().audioLevels(), levels);
}

// Discarding must clear the file, the checkpoint, the photos and the manager's own state, and
// leave other recordings alone. The older recording and its checkpoint are there to catch a
// removal that matches too much.
TEST_F(RecordingManagerCaptureTest, DiscardRemovesTheRecordingEverywhereAndNothingBringsItBack)
{
    writeFile("1700000000.0.m4a", "an older recording");
    writeFile(".checkpoint_1700000000.0.m4a", "its checkpoint");
    manager().startRecording();
    // The recording runs long enough for a checkpoint, and settle() lets its background write
    // finish, so there is something to remove.
    clock().advance(30s);
    settle();
    // 0 and 3 are the two ends of the photo indices that deleting covers.
    writeFile("1767603600.0_photo_0.jpg", "photo");
    writeFile("1767603600.0_photo_3.jpg", "photo");
    ASSERT_TRUE(QFile::exists(pathInFolder(".checkpoint_1767603600.0.m4a")));

    manager().discardRecording();
    // Work still queued at the discard gets its chance to run here, so a late write that brought a
    // file back would show in the listing below.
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
