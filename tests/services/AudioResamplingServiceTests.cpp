/*
 * Runs the resampling service on AAC files made with ffmpeg and checks the file it returns, the
 * errors it throws and the lines it logs. The fixture builds the inputs in the test's documents
 * folder, turns a thrown AppError into a value, and lists the output files, so that a test of a
 * failure can also show that no output was left. Log capture begins with the fixture, before a
 * test calls the service, so exact line counts cover the whole test.
 */
#include "platform/audio/AudioDecoder.h"
#include "platform/system/AppError.h"
#include "platform/system/LogCapture.h"
#include "platform/system/PrivateTemporaryFolder.h"
#include "services/AudioResamplingService.h"
#include "services/ResamplingError.h"
#include "support/AudioFixtures.h"
#include "support/FileModes.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"
#include "support/ToneAnalysis.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class AudioResamplingServiceTest : public test::TestEnvironment
{
protected:
    // A recording as the recorder writes it: AAC, 44.1 kHz stereo, 128 kbit/s.
    QString recording(double seconds)
    {
        const QString wav = documentsFolder() + "/source.wav";
        const QString m4a = documentsFolder() + "/Recordings/recording.m4a";
        // ffmpeg does not create missing folders, so this one has to exist before the conversion.
        QDir().mkpath(documentsFolder() + "/Recordings");
        test::writeSineWav(wav, 44100, 2, seconds);
        EXPECT_TRUE(test::convertWithFfmpeg(wav, m4a, {"-c:a", "aac", "-b:a", "128k"}));
        QFile::remove(wav);
        return m4a;
    }

    // Resampled files in the documents folder and the private temporary folder.
    QStringList resampledFiles() const
    {
        // This looks at the top level only and gives bare names, while the iterator below goes
        // into subfolders and gives full paths. Callers use just the count or whether the list is
        // empty, so the two forms can be mixed.
        QStringList found = QDir(documentsFolder()).entryList({"resampled_*"}, QDir::Files);
        QDirIterator temporary(PrivateTemporaryFolder::location(), {"resampled_*"}, QDir::Files,
                               QDirIterator::Subdirectories);
        while (temporary.hasNext())
            found.append(temporary.next());
        return found;
    }

    // Runs a call that is expected to fail and hands back its AppError. Other exception types are
    // not caught and fail the test in gtest. The default stop token has no stop state, so it never
    // asks for a stop.
    AppError failure(const QString &input, double rate = 16000, std::stop_token stop = {})
    {
        try {
            test::runTask(AudioResamplingService::resampleAudio(input, rate, stop));
        } catch (const AppError &error) {
            return error;
        }
        // FAIL would return without a value, which a function with a result cannot do, so the
        // failure is recorded and a blank error returned.
        ADD_FAILURE() << "resampling did not fail";
        return AppError({}, 0, {});
    }

    LogCapture m_log;
};

TEST_F(AudioResamplingServiceTest, RecordingBecomesASmallerSixteenKilohertzFileOfTheSameLengthAndPitch)
{
    const QString input = recording(60);
    const QByteArray inputHash = fileHash(input);

    const QString output = test::runTask(AudioResamplingService::resampleAudio(input, 16000));

    EXPECT_TRUE(output.startsWith(PrivateTemporaryFolder::location() + '/')) << output.toStdString();
    EXPECT_EQ(test::modeOf(output), 0600);
    EXPECT_EQ(test::modeOf(QFileInfo(output).path()), 0700);
    EXPECT_TRUE(QRegularExpression("^resampled_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$")
                    .match(QFileInfo(output).fileName())
                    .hasMatch())
        << output.toStdString();
    EXPECT_LT(QFileInfo(output).size(), QFileInfo(input).size());
    const test::ProbedAudio probed = test::probeAudio(output);
    EXPECT_EQ(probed.codec, "aac");
    EXPECT_EQ(probed.sampleRate, 16000);
    EXPECT_EQ(probed.channels, 2);
    // AAC is coded in frames of 1024 samples, about 23 ms at 44.1 kHz and 64 ms at 16 kHz, so
    // neither file need last exactly 60 seconds. That is why the input is probed too and a
    // tolerance allowed.
    EXPECT_NEAR(probed.duration, test::probeAudio(input).duration, 0.1);
    const std::vector<float> decoded = AudioDecoder::decodeFile(output, 16000, 1);
    // Guards against samples that are relabelled instead of resampled: 44100 Hz data played at
    // 16000 Hz would turn 440 Hz into about 160 Hz and 60 seconds into about 165.
    EXPECT_NEAR(test::dominantFrequency(test::channelSlice(decoded, 1, 0, 16000 * 30, 16000), 16000), 440.0, 1.0);
    EXPECT_EQ(fileHash(input), inputHash);

    const QStringList lines = m_log.lines();
    // An assertion rather than an expectation, because the checks below index up to lines[6].
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Original file size: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" KB")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Original format: aac, 44100 Hz, 2 channels")) << lines[1].toStdString();
    // For two channels this comes to 64000 bit/s, half the 128 kbit/s of the input, which is why
    // the output is expected to be smaller.
    EXPECT_EQ(lines[2], "Export session created with preset: AAC-LC 16000 Hz, 32000 bit/s per channel");
    EXPECT_EQ(lines[3], "Supported file types: [\"m4a\"]");
    EXPECT_EQ(lines[4], "Starting export...");
    EXPECT_TRUE(lines[5].startsWith("New file size: ")) << lines[5].toStdString();
    EXPECT_TRUE(QRegularExpression("^Compression ratio: \\d+\\.\\d%$").match(lines[6]).hasMatch())
        << lines[6].toStdString();
}

TEST_F(AudioResamplingServiceTest, TwoCallsWriteTwoFilesAndLeaveTheInputAlone)
{
    const QString input = recording(5);

    const QString first = test::runTask(AudioResamplingService::resampleAudio(input, 16000));
    const QString second = test::runTask(AudioResamplingService::resampleAudio(input, 16000));

    EXPECT_NE(first, second);
    EXPECT_EQ(resampledFiles().size(), 2);
    EXPECT_TRUE(QFile::exists(input));
}

TEST_F(AudioResamplingServiceTest, InputThatCannotShrinkFailsAndLeavesNothingBehind)
{
    // Already smaller than speech quality at 16 kHz.
    const QString wav = documentsFolder() + "/small.wav";
    const QString input = documentsFolder() + "/small.m4a";
    test::writeSineWav(wav, 16000, 1, 5.0);
    // At the nominal rates, 5 seconds at 12 kbit/s take about 7500 bytes, while 32000 bit/s for
    // one channel would take about 20000, so the export makes the file grow.
    ASSERT_TRUE(test::convertWithFfmpeg(wav, input, {"-c:a", "aac", "-b:a", "12k"}));

    const AppError error = failure(input);

    EXPECT_EQ(error.domain(), ResamplingError::domain);
    EXPECT_EQ(error.code(), ResamplingError::exportFailedCode);
    EXPECT_EQ(error.description(), "Resampling did not reduce file size");
    EXPECT_TRUE(m_log.contains("Warning: New file is larger than original!"));
    EXPECT_TRUE(resampledFiles().isEmpty());
}

TEST_F(AudioResamplingServiceTest, MissingInputFailsBeforeAnyExportStarts)
{
    const AppError error = failure(documentsFolder() + "/Recordings/gone.m4a");

    EXPECT_EQ(error.domain(), "FileManager");
    EXPECT_EQ(error.description(), "The file \"gone.m4a\" does not exist.");
    // Even the line with the original file size is absent, so the check for the file comes before
    // the first log line.
    EXPECT_TRUE(m_log.lines().isEmpty());
    EXPECT_TRUE(resampledFiles().isEmpty());
}

TEST_F(AudioResamplingServiceTest, InputWithoutAudioFailsInTheExportAndLeavesNothingBehind)
{
    const QString input = documentsFolder() + "/notes.m4a";
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are notes, not audio");
    // Closing flushes the text to disk before the service opens the file by its path.
    file.close();

    const AppError error = failure(input);

    EXPECT_EQ(error.code(), ResamplingError::exportFailedCode);
    EXPECT_EQ(error.description(), "No audio track in notes.m4a");
    EXPECT_TRUE(m_log.contains("Export failed with error: No audio track in notes.m4a"));
    // The format line describes an audio track, so it must not appear when none was found.
    EXPECT_FALSE(m_log.lines().join('\n').contains("Original format: "));
    EXPECT_TRUE(resampledFiles().isEmpty());
}

TEST_F(AudioResamplingServiceTest, CancelledExportLeavesNothingBehind)
{
    const QString input = recording(5);
    std::stop_source stop;
    // The stop is requested before the call starts, so the outcome does not depend on how fast the
    // export runs.
    stop.request_stop();

    const AppError error = failure(input, 16000, stop.get_token());

    EXPECT_EQ(error.description(), "Export cancelled");
    EXPECT_TRUE(m_log.contains("Export was cancelled"));
    EXPECT_TRUE(resampledFiles().isEmpty());
}

TEST_F(AudioResamplingServiceTest, RateThatAacCannotCarryGivesNoExportSession)
{
    const QString input = recording(1);

    // AAC has a fixed list of sample rates, and 15000 falls between its 12000 and 16000. NaN needs
    // its own case because it compares false with every number, so a plain range test such as rate
    // <= 0 would not catch it.
    for (double rate : {15000.0, 0.0, -16000.0, std::nan("")}) {
        const AppError error = failure(input, rate);
        EXPECT_EQ(error.code(), ResamplingError::failedToCreateExportSessionCode) << rate;
    }
    EXPECT_TRUE(resampledFiles().isEmpty());
}
