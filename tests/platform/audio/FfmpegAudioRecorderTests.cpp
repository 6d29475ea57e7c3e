#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/FfmpegAudioRecorder.h"
#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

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

// A user interface busy with something else: the main thread runs no events.
void stallMainThread(double seconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(seconds * 1000)));
}

// Where the test microphone's 440 Hz tone in channel 0 of a 44.1 kHz stereo
// recording stops being one unbroken sine. Each window spans exactly 22
// periods (50 ms) and is compared with a sine running from the first frame
// on: a lost or repeated block moves the phase, silence drops the amplitude.
struct ToneBreak
{
    double atSeconds = -1; // -1: none
    double amplitudeRatio = 1;
    double phaseShift = 0;
};

ToneBreak firstBreakInTone(const std::vector<float> &stereo)
{
    constexpr int rate = 44100;
    constexpr qsizetype window = 2205;
    constexpr qsizetype hop = 441;
    constexpr qsizetype margin = rate / 4; // encoder start-up and the cut at stop
    const double step = 2 * std::numbers::pi * 440 / rate;
    const qsizetype frames = qsizetype(stereo.size() / 2);

    struct Measure
    {
        qsizetype first;
        double amplitude;
        double phase;
    };
    std::vector<Measure> measures;
    for (qsizetype first = margin; first + window <= frames - margin; first += hop) {
        double inPhase = 0;
        double quadrature = 0;
        for (qsizetype frame = first; frame < first + window; ++frame) {
            inPhase += stereo[size_t(frame) * 2] * std::cos(step * double(frame));
            quadrature += stereo[size_t(frame) * 2] * std::sin(step * double(frame));
        }
        measures.push_back({first, 2 * std::hypot(inPhase, quadrature) / window, std::atan2(quadrature, inPhase)});
    }
    if (measures.empty())
        return {0, 0, 0};
    std::vector<double> amplitudes;
    for (const Measure &measure : measures)
        amplitudes.push_back(measure.amplitude);
    std::nth_element(amplitudes.begin(), amplitudes.begin() + qsizetype(amplitudes.size() / 2), amplitudes.end());
    const double typical = amplitudes[amplitudes.size() / 2];
    for (const Measure &measure : measures) {
        const double shift = std::remainder(measure.phase - measures.front().phase, 2 * std::numbers::pi);
        if (measure.amplitude < 0.9 * typical || std::abs(shift) > 0.2)
            return {double(measure.first) / rate, measure.amplitude / typical, shift};
    }
    return {};
}

} // namespace

class FfmpegAudioRecorderTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Seconds of audio in the part of the file the recorder calls complete.
    double completeSeconds(const AudioRecorder &recorder, const QString &name)
    {
        QFile source(recorder.filePath());
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QFile copy(path(name));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(source.read(recorder.completeFileSize()));
        copy.close();
        return double(AudioDecoder::decodeFile(path(name), 44100, 2).size()) / 2 / 44100;
    }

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

TEST_F(FfmpegAudioRecorderTest, RecordsTheMicrophoneWithoutAGapWhileTheMainThreadIsStalled)
{
    const QString problem = test::microphoneProblem();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    FfmpegAudioRecorder recorder(path("stalled.m4a"), recordingSettings());
    recorder.setMeteringEnabled(true);
    ASSERT_TRUE(recorder.record()) << recorder.errorString().toStdString();
    QElapsedTimer wallClock;
    wallClock.start();
    captureFor(1.0);
    stallMainThread(2.0);
    // Still stalled: the audio of the stall is in the file already.
    const double stalledAt = double(wallClock.elapsed()) / 1000;
    EXPECT_GT(completeSeconds(recorder, "during-stall.m4a"), stalledAt - AacFileWriter::fragmentSeconds - 0.3)
        << "audio stopped reaching the file while the main thread was stalled";
    recorder.updateMeters();
    EXPECT_GT(recorder.averagePower(0), -40.0f);
    captureFor(1.0);
    recorder.stop();
    const double wallSeconds = double(wallClock.elapsed()) / 1000;

    const double recorded = AudioDecoder::fileDuration(path("stalled.m4a"));
    EXPECT_GT(recorded, wallSeconds - 0.25) << "audio was lost while the main thread was stalled";
    EXPECT_LT(recorded, wallSeconds + 0.1);
    const ToneBreak toneBreak = firstBreakInTone(AudioDecoder::decodeFile(path("stalled.m4a"), 44100, 2));
    EXPECT_EQ(toneBreak.atSeconds, -1) << "the tone breaks at " << toneBreak.atSeconds << " s (amplitude x"
                                       << toneBreak.amplitudeRatio << ", phase " << toneBreak.phaseShift << ")";
}

TEST_F(FfmpegAudioRecorderTest, RecordsTheMicrophoneUntilTheDiskIsFullAndSaysSoOnTheMainThread)
{
    const QString problem = test::microphoneProblem();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    // About 2.4 s of audio fit.
    auto recorder = std::make_unique<FfmpegAudioRecorder>(path("full.m4a"), recordingSettings(), 40000);
    // What the handler saw of the recorder when it was called.
    struct
    {
        int calls = 0;
        QString reason;
        bool onMainThread = false;
        QString errorString;
        bool recording = true;
        bool recordsAgain = true;
        qint64 completeBytes = -1;
        qint64 fileBytes = -2;
    } failure;
    recorder->setFailureHandler([&](const QString &reason) {
        ++failure.calls;
        failure.reason = reason;
        failure.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        failure.errorString = recorder->errorString();
        failure.recording = recorder->isRecording();
        failure.recordsAgain = recorder->record();
        failure.completeBytes = recorder->completeFileSize();
        failure.fileBytes = QFileInfo(path("full.m4a")).size();
        // Its owner may let go of a recorder that failed right there.
        recorder.reset();
    });
    ASSERT_TRUE(recorder->record()) << recorder->errorString().toStdString();
    QDeadlineTimer deadline(15000);
    while (failure.calls == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(failure.calls, 1) << "no failure reported";

    EXPECT_TRUE(failure.onMainThread);
    EXPECT_TRUE(failure.reason.contains("No space left on device")) << failure.reason.toStdString();
    EXPECT_EQ(failure.errorString, failure.reason);
    EXPECT_FALSE(failure.recording);
    EXPECT_FALSE(failure.recordsAgain) << "a recording that failed does not start again";
    // The file is what was complete before the disk filled, and it stays so.
    EXPECT_EQ(failure.fileBytes, failure.completeBytes);
    captureFor(0.5);
    EXPECT_EQ(QFileInfo(path("full.m4a")).size(), failure.fileBytes);
    EXPECT_GT(AudioDecoder::fileDuration(path("full.m4a")), 1.5);
}

TEST_F(FfmpegAudioRecorderTest, RecordsTheMicrophoneUntilTheDiskIsFullWhileTheMainThreadIsStalled)
{
    const QString problem = test::microphoneProblem();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    // About 1.2 s of audio fit; the disk fills during the stall.
    FfmpegAudioRecorder recorder(path("full.m4a"), recordingSettings(), 20000);
    int failures = 0;
    recorder.setFailureHandler([&](const QString &) { ++failures; });
    ASSERT_TRUE(recorder.record()) << recorder.errorString().toStdString();
    stallMainThread(3.0);
    EXPECT_TRUE(recorder.errorString().contains("No space left on device")) << recorder.errorString().toStdString();
    EXPECT_EQ(QFileInfo(path("full.m4a")).size(), recorder.completeFileSize());
    // The user stops before the main thread heard of the failure: the stop
    // is the end of the recording, and errorString() says why it is short.
    recorder.stop();
    captureFor(0.3);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(recorder.errorString().contains("No space left on device"));
    EXPECT_GT(AudioDecoder::fileDuration(path("full.m4a")), 0.5);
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
