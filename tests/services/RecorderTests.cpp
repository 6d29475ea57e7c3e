// Starting, pausing and resuming with a scripted recorder; the three timers
// on the manual clock; the level meter.

#include "RecorderFixture.h"
#include "models/DoubleText.h"

#include "platform/system/LogCapture.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace quorvel;
using namespace std::chrono_literals;

class RecorderTest : public test::RecorderFixture
{
};

TEST_F(RecorderTest, RecordingIdsAreTheStartTimeAsTheShortestDecimalWithAFraction)
{
    // The text is the shortest one that reads back as the same double. A whole number still gets a
    // fraction, and 0.1 + 0.2 needs all 17 digits because it is not exactly 0.3.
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

TEST_F(RecorderTest, StartRecordsIntoTheRecordingsFolderAndRunsThreeTimers)
{
    recorder().startRecording();

    EXPECT_TRUE(recorder().isRecording());
    EXPECT_FALSE(recorder().isPaused());
    EXPECT_EQ(recorder().currentRecordingId(), "1767603600.0");
    EXPECT_EQ(script().filePaths, QStringList{pathInFolder("1767603600.0.m4a")});
    EXPECT_TRUE(script().meteringEnabled);
    EXPECT_TRUE(script().recording);
    EXPECT_EQ(recorder().recordingStart(), clock().nowDateTime());
    // The three timers drive the elapsed time, the level meter and the checkpoints.
    EXPECT_EQ(clock().activeTimerCount(), 3);
    EXPECT_TRUE(recorder().startError().isEmpty());

    // A later recording gets another id and file.
    recorder().discardRecording();
    // Start times make the ids, so 1.5 s later the id ends in 601.5.
    clock().advance(1500ms);
    recorder().startRecording();
    EXPECT_EQ(recorder().currentRecordingId(), "1767603601.5");
}

TEST_F(RecorderTest, StartWhileRecordingChangesNothing)
{
    recorder().startRecording();
    clock().advance(2s);
    recorder().startRecording();

    // The second call ends before it creates another audio recorder, so the running file cannot be
    // replaced.
    EXPECT_EQ(script().created, 1);
    EXPECT_EQ(clock().activeTimerCount(), 3);
    EXPECT_EQ(recorder().currentRecordingId(), "1767603600.0");
    EXPECT_EQ(recorder().recordingDuration(), 2.0);
}

TEST_F(RecorderTest, AFailedStartEndsIdleWithTheReasonAndNoFile)
{
    // A start can fail in two places, when the audio recorder is created or when it is told to
    // record. Each case sets one of the two errors.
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
        // Zero changes means that the state never switched to recording and back, which a check of
        // the final value alone would miss.
        int recordingChanges = 0;
        const auto connection =
            QObject::connect(&recorder(), &Recorder::isRecordingChanged, [&] { ++recordingChanges; });

        recorder().startRecording();

        EXPECT_FALSE(recorder().isRecording()) << reason.toStdString();
        EXPECT_EQ(recordingChanges, 0);
        // The slot refers to a counter that lives only for this round, so it must be disconnected
        // before later rounds emit the signal.
        QObject::disconnect(connection);
        EXPECT_EQ(clock().activeTimerCount(), 0);
        EXPECT_EQ(recorder().startError(), reason);
        EXPECT_TRUE(log.contains(QStringLiteral("Recording failed: ") + reason));
        EXPECT_TRUE(folderContents().isEmpty()) << folderContents().join(' ').toStdString();
    }

    // The next start that works clears the error.
    script().recordError.reset();
    script().creationError.reset();
    recorder().startRecording();
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_TRUE(recorder().startError().isEmpty());
}

TEST_F(RecorderTest, TheElapsedTimeCountsPausesAndOnlyTheCheckpointTimerRunsWhilePaused)
{
    recorder().startRecording();
    clock().advance(3s);
    EXPECT_EQ(recorder().recordingDuration(), 3.0);

    recorder().pauseRecording();
    EXPECT_TRUE(recorder().isPaused());
    EXPECT_FALSE(script().recording);
    // Only the checkpoint timer is left, so the shown duration stands still during the pause
    // because nothing updates it.
    EXPECT_EQ(clock().activeTimerCount(), 1);
    clock().advance(10s);
    EXPECT_EQ(recorder().recordingDuration(), 3.0);

    recorder().resumeRecording();
    EXPECT_TRUE(script().recording);
    EXPECT_EQ(clock().activeTimerCount(), 3);
    clock().advance(1s);
    // The duration is the time since the start, with the pause included: 3 + 10 + 1 = 14.
    EXPECT_EQ(recorder().recordingDuration(), 14.0);

    // Resuming what is not paused, or pausing twice, starts no second timer.
    recorder().resumeRecording();
    recorder().pauseRecording();
    recorder().pauseRecording();
    EXPECT_EQ(clock().activeTimerCount(), 1);
    // Three pause calls reach the audio recorder twice: the last one finds the recording already
    // paused and goes no further.
    EXPECT_EQ(script().pauseCalls, 2);
}

TEST_F(RecorderTest, PowersMapToLevelsBetweenZeroAndOne)
{
    // Levels rise in a straight line from -55 to 0, so -27.5 gives 27.5 / 55 = 0.5, and values
    // outside are cut to 0 or 1. NaN needs its own case because every ordered comparison with it
    // is false, so it can slip through a plain range check.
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
        EXPECT_DOUBLE_EQ(Recorder::levelForPower(entry.power), entry.level) << entry.power;
}

TEST_F(RecorderTest, TheMeterKeepsTheThirtyTwoNewestLevelsOneChangePerTick)
{
    // Tick 1 yields -54, which maps to 1/55, and tick 40 yields -15, which maps to 40/55. Each
    // level thus tells which tick it came from.
    for (int tick = 1; tick <= 40; ++tick)
        script().powers.push_back(-55.0f + float(tick)); // levels tick/55
    recorder().startRecording();
    int changes = 0;
    QObject::connect(&recorder(), &Recorder::audioLevelsChanged, [&] { ++changes; });

    // The meter ticks every 50 ms, so these two seconds make exactly 40 ticks.
    clock().advance(40 * 50ms);

    EXPECT_EQ(changes, 40);
    const QList<qreal> levels = recorder().audioLevels();
    ASSERT_EQ(levels.size(), 32);
    // Of 40 levels the oldest 8 have dropped out, so index 0 holds tick 9 and index 31 holds tick
    // 40. The tolerance allows for powers being floats.
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(levels[i], (9 + i) / 55.0, 1e-6) << i;

    // Paused, the meter stands still and keeps its levels.
    recorder().pauseRecording();
    // A running meter would tick 20 times in this second.
    clock().advance(1s);
    EXPECT_EQ(recorder().audioLevels(), levels);
}
