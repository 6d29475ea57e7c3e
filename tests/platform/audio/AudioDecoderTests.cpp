/*
 * Decodes generated audio files and checks the samples against values known in advance. The tests
 * use the decoder in two ways: decodeFile() for a whole file at once, and an AudioDecoder object
 * whose read() is called until it returns nothing more, with seek() in between. The requested rate
 * and channel count shape the output, whatever the source has. Failures and cancellation both
 * arrive as AppError.
 */
#include "platform/audio/AudioDecoder.h"
#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

class AudioDecoderTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QTemporaryDir m_folder;
};

TEST_F(AudioDecoderTest, StereoToMonoIsTheTrueAverageAtTheRequestedRate)
{
    // Left 0.5, right 0.1: a true average is 0.3 (FFmpeg's default would give 0.42).
    test::writeWav(path("dc.wav"), 44100, 2, 44100, [](qsizetype, int channel) { return channel == 0 ? 0.5 : 0.1; });

    const std::vector<float> samples = AudioDecoder::decodeFile(path("dc.wav"), 16000, 1);

    // One second of source must give one second at the new rate; two samples are allowed for
    // rounding in the resampler.
    EXPECT_NEAR(double(samples.size()), 16000.0, 2.0);
    EXPECT_NEAR(samples[samples.size() / 2], 0.3, 0.002);
}

TEST_F(AudioDecoderTest, CompressedFileDecodesToItsContainerLengthWithoutPadding)
{
    test::writeSineWav(path("tone.wav"), 44100, 2, 2.5);
    ASSERT_TRUE(test::convertWithFfmpeg(path("tone.wav"), path("tone.m4a"), {"-c:a", "aac", "-b:a", "128k"}));

    AudioDecoder decoder(path("tone.m4a"), 44100, 2);
    EXPECT_NEAR(decoder.duration(), 2.5, 0.03);
    std::vector<float> samples;
    // Each read() appends to the vector, so at the end it holds the whole file, interleaved.
    while (decoder.read(samples, 4096) > 0) { }
    // Halved for the two channels. The 1 ms allowed is about 44 frames, far less than one AAC
    // frame of 1024, so leftover padding would be noticed.
    EXPECT_NEAR(double(samples.size()) / 2 / 44100, decoder.duration(), 0.001);
}

TEST_F(AudioDecoderTest, SeekLandsOnTheRequestedPosition)
{
    // A ramp makes the position readable from the sample value.
    const int rate = 8000;
    // Rises from 0 to 1 over 4 s, so the sample at 2.5 s is 2.5 / 4 = 0.625. The tolerance of
    // 0.002 used below equals 8 ms, or 64 frames.
    test::writeWav(path("ramp.wav"), rate, 1, 4 * rate,
                   [](qsizetype frame, int) { return double(frame) / (4 * rate); });
    AudioDecoder decoder(path("ramp.wav"), rate, 1);

    decoder.seek(2.5);
    std::vector<float> samples;
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_GT(decoder.read(samples, 10), 0);
    EXPECT_NEAR(samples.front(), 2.5 / 4, 0.002);

    // Going back after a partial read must give all 32000 samples again, with nothing missing at
    // the start and nothing left over from the earlier position.
    decoder.seek(0);
    samples.clear();
    while (decoder.read(samples, 1000) > 0) { }
    EXPECT_EQ(samples.size(), size_t(4 * rate));
}

TEST_F(AudioDecoderTest, MissingOrCorruptFilesAreClearErrors)
{
    QFile corrupt(path("corrupt.m4a"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray(4096, '\x42'));
    // Closing flushes the bytes to disk before the decoder opens the file by its path.
    corrupt.close();

    const struct
    {
        QString file;
        // For the missing file this is the full message, for the corrupt one just the name that
        // the message has to mention.
        QString expectedText;
    } cases[] = {
        {path("missing.m4a"), "Audio file not found: missing.m4a"},
        {path("corrupt.m4a"), "corrupt.m4a"},
    };
    for (const auto &entry : cases) {
        try {
            AudioDecoder::decodeFile(entry.file, 16000, 1);
            ADD_FAILURE() << "no error for " << entry.file.toStdString();
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("AudioDecoder"));
            EXPECT_TRUE(error.description().contains(entry.expectedText)) << error.description().toStdString();
        }
    }
}

TEST_F(AudioDecoderTest, CancelledDecodingStops)
{
    test::writeSineWav(path("long.wav"), 16000, 1, 5);
    // Set before decoding starts, so the outcome does not depend on timing. A cancelled run throws
    // instead of returning the samples it has so far.
    std::atomic_bool cancelled = true;
    EXPECT_THROW(AudioDecoder::decodeFile(path("long.wav"), 16000, 1, &cancelled), AppError);
}
