#include "platform/audio/FfmpegAudioRecorder.h"
#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

namespace {

RecordingSettings recordingSettings()
{
    RecordingSettings settings;
    settings.formatId = RecordingSettings::aacFormatId;
    settings.sampleRate = 44100;
    settings.numberOfChannels = 2;
    settings.encoderBitRate = 128000;
    settings.encoderAudioQuality = RecordingSettings::highQuality;
    settings.linearPcmBitDepth = 16;
    return settings;
}

// Real time passes while the microphone delivers audio.
void captureFor(double seconds)
{
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

class FfmpegAudioRecorderTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QTemporaryDir m_folder;
};

TEST_F(FfmpegAudioRecorderTest, RecordsTheMicrophoneWithMeteringAcrossAPause)
{
    const QString problem = test::microphoneProblem();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    FfmpegAudioRecorder recorder(path("take.m4a"), recordingSettings());
    recorder.setMeteringEnabled(true);
    ASSERT_TRUE(recorder.record()) << recorder.errorString().toStdString();
    EXPECT_TRUE(recorder.isRecording());
    captureFor(1.5);
    recorder.updateMeters();
    // The test microphone plays a steady sine tone.
    EXPECT_TRUE(std::isfinite(recorder.averagePower(0))) << recorder.averagePower(0);
    EXPECT_GT(recorder.averagePower(0), -40.0f);
    EXPECT_GT(recorder.completeFileSize(), 0);

    recorder.pause();
    EXPECT_FALSE(recorder.isRecording());
    captureFor(1.0);
    ASSERT_TRUE(recorder.record());
    captureFor(1.0);
    recorder.stop();

    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.record()) << "a stopped recorder does not start again";
    const test::ProbedAudio probed = test::probeAudio(path("take.m4a"));
    EXPECT_EQ(probed.codec, "aac");
    EXPECT_EQ(probed.channels, 2);
    EXPECT_EQ(probed.sampleRate, 44100);
    // 1.5 s + 1 s; the paused second is not in the file.
    EXPECT_NEAR(probed.duration, 2.5, 0.3);
}

TEST_F(FfmpegAudioRecorderTest, SettingsItCannotWriteAreRefusedBeforeAnyFileExists)
{
    RecordingSettings mp3 = recordingSettings();
    mp3.formatId = 0x2e6d7033; // '.mp3'
    RecordingSettings floatSamples = recordingSettings();
    floatSamples.linearPcmIsFloat = true;
    for (const RecordingSettings &settings : {mp3, floatSamples}) {
        EXPECT_THROW(FfmpegAudioRecorder(path("refused.m4a"), settings), AppError);
        EXPECT_FALSE(QFileInfo::exists(path("refused.m4a")));
    }
}
