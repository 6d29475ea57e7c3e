// Plays into the default audio output: scripts/run-tests.sh starts a private
// PulseAudio daemon with a null speaker. Without one these tests fail at once
// with the reason, rather than waiting for sound that never plays.

#include "platform/audio/FfmpegAudioPlayer.h"
#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

QString speakerProblem()
{
    if (QMediaDevices::audioOutputs().isEmpty())
        return QStringLiteral("No audio output device: start a PulseAudio daemon with a null sink "
                              "(scripts/run-tests.sh does) and set PULSE_SERVER");
    return {};
}

// Waits in real time: these tests measure a real device.
bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return condition();
}

} // namespace

class FfmpegAudioPlayerTest : public ::testing::Test
{
protected:
    // A 10 s, 128 kbit/s stereo AAC tone, made on first use.
    QString tenSeconds()
    {
        const QString wav = m_folder.filePath("tone.wav");
        const QString m4a = m_folder.filePath("tone.m4a");
        test::writeSineWav(wav, 44100, 2, 10.0);
        EXPECT_TRUE(test::convertWithFfmpeg(wav, m4a, {"-c:a", "aac", "-b:a", "128k"}));
        return m4a;
    }

    QString shortTone()
    {
        const QString wav = m_folder.filePath("short.wav");
        test::writeSineWav(wav, 44100, 2, 0.6);
        return wav;
    }

    QTemporaryDir m_folder;
};

class FfmpegAudioPlayerDeviceTest : public FfmpegAudioPlayerTest
{
protected:
    void SetUp() override
    {
        const QString problem = speakerProblem();
        if (!problem.isEmpty())
            GTEST_FAIL() << problem.toStdString();
    }
};

TEST_F(FfmpegAudioPlayerTest, DurationIsKnownBeforePlayingAndMissingFilesAreErrors)
{
    const QString path = tenSeconds();
    FfmpegAudioPlayer player(path, FfmpegAudioPlayer::probe(path));
    EXPECT_NEAR(player.duration(), 10.0, 0.03);
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_FALSE(player.isPlaying());

    EXPECT_THROW(FfmpegAudioPlayer::probe(m_folder.filePath("missing.m4a")), AppError);
}

TEST_F(FfmpegAudioPlayerDeviceTest, PositionAdvancesWhilePlayingAndHoldsWhilePaused)
{
    const QString path = tenSeconds();
    FfmpegAudioPlayer player(path, FfmpegAudioPlayer::probe(path));
    ASSERT_TRUE(player.prepareToPlay());
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());

    ASSERT_TRUE(waitFor([&] { return player.currentTime() >= 0.3; }, 3000));
    player.pause();
    const double pausedAt = player.currentTime();
    EXPECT_FALSE(player.isPlaying());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(player.currentTime(), pausedAt);

    ASSERT_TRUE(player.play());
    ASSERT_TRUE(waitFor([&] { return player.currentTime() >= pausedAt + 0.2; }, 3000));

    // A new rate goes on from the same place.
    const double beforeRate = player.currentTime();
    player.setRateEnabled(true);
    player.setRate(2.0f);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), beforeRate, 0.05);
}

TEST_F(FfmpegAudioPlayerDeviceTest, SeekWhilePlayingLandsOnTheTarget)
{
    const QString path = tenSeconds();
    FfmpegAudioPlayer player(path, FfmpegAudioPlayer::probe(path));
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 0.1; }, 3000));

    // Started before the seek, so the time allowed is never short of the
    // time the player may have played since.
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    player.setCurrentTime(6.0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 6.0, 0.05);

    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 6.2; }, 3000));
    // Never ahead of the time that has passed since the seek, give or take
    // one device period (a seek that skipped or kept the old place is off by
    // seconds). 50 ms was once exceeded by 1 ms on a loaded machine.
    const double position = player.currentTime();
    EXPECT_LE(position, 6.0 + double(sinceSeek.nsecsElapsed()) / 1e9 + 0.1);
}

TEST_F(FfmpegAudioPlayerDeviceTest, RateTwoPlaysTenSecondsInFive)
{
    const QString path = tenSeconds();
    FfmpegAudioPlayer player(path, FfmpegAudioPlayer::probe(path));
    player.setRateEnabled(true);
    player.setRate(2.0f);
    ASSERT_TRUE(player.play());
    // Timed from the first sound heard: the device's start-up latency is not
    // the rate's doing.
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 0; }, 3000));
    const double timedFrom = player.currentTime();
    QElapsedTimer playing;
    playing.start();

    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }, 9000));

    EXPECT_NEAR(double(playing.elapsed()) / 1000, (10.0 - timedFrom) / 2, 0.3);
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
}

TEST_F(FfmpegAudioPlayerDeviceTest, PlayingToTheEndStopsThereAndPlayStartsOver)
{
    const QString path = shortTone();
    FfmpegAudioPlayer player(path, FfmpegAudioPlayer::probe(path));
    ASSERT_TRUE(player.play());

    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }, 5000));
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());

    ASSERT_TRUE(player.play());
    EXPECT_LT(player.currentTime(), 0.1);
    player.stop();
}
