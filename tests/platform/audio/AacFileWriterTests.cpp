/*
 * Writes sine tones through an AacFileWriter and checks the resulting file: its format and sound,
 * its state while writing is still going on, and what is left when the disk fills up. The tests
 * lean on completeBytes(), which tells how much of the file consists of finished fragments, and
 * compare it with the size on disk or cut copies at that point. Calls go from the constructor,
 * which may already throw, through write() to finish(). A size limit passed to the constructor
 * plays the part of a full disk.
 */
#include "DecodedLength.h"

#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace quorvel;

namespace {

using test::decodedSeconds;

constexpr int writerRate = 44100;

// Interleaved stereo 16-bit sine of `amplitude`, continuing from `firstFrame`.
std::vector<qint16> stereoSine(qsizetype firstFrame, qsizetype frames, double amplitude = 0.5)
{
    std::vector<qint16> samples(size_t(frames) * 2);
    for (qsizetype i = 0; i < frames; ++i) {
        // The phase follows the absolute frame number, so consecutive blocks join without a jump
        // that would add clicks to the sound.
        const double value = amplitude * std::sin(2 * std::numbers::pi * 440 * double(firstFrame + i) / writerRate);
        samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = qint16(std::lround(value * 32767));
    }
    return samples;
}

// The start time only sets the phase of the tone; the writer itself is just given the next frames.
// A caller that continues a take passes the seconds written so far.
void writeSeconds(AacFileWriter &writer, double from, double seconds)
{
    const auto first = qsizetype(from * writerRate);
    const auto frames = qsizetype(seconds * writerRate);
    // Blocks of 50 ms, as the microphone delivers them.
    for (qsizetype done = 0; done < frames; done += 2205) {
        const qsizetype count = std::min<qsizetype>(2205, frames - done);
        const auto block = stereoSine(first + done, count);
        writer.write(block.data(), count);
    }
}

// Void because gtest's fatal assertions need it. A failed ASSERT leaves only this helper, and the
// calling test goes on. If the source is shorter than asked, the copy simply ends there; the
// target is flushed and closed on return, before it is decoded.
void copyPrefix(const QString &from, const QString &to, qint64 bytes)
{
    QFile source(from);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile target(to);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(source.read(bytes));
}

} // namespace

class AacFileWriterTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QTemporaryDir m_folder;
};

TEST_F(AacFileWriterTest, WritesAacLcStereoAt44100WithTheSoundItWasGiven)
{
    {
        AacFileWriter writer(path("tone.m4a"), writerRate, 2, 128000);
        writeSeconds(writer, 0, 3.0);
        writer.finish();
        EXPECT_EQ(writer.completeBytes(), QFileInfo(path("tone.m4a")).size());
    }
    // Qt reports the owner's rights a second time as those of the current user, hence the paired
    // flags. Any group or other right would make the comparison fail.
    EXPECT_EQ(QFileInfo(path("tone.m4a")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "a recording is its owner's only";

    const test::ProbedAudio probed = test::probeAudio(path("tone.m4a"));
    EXPECT_EQ(probed.codec, "aac");
    EXPECT_EQ(probed.profile, "LC");
    EXPECT_EQ(probed.sampleRate, 44100);
    EXPECT_EQ(probed.channels, 2);
    EXPECT_NEAR(probed.duration, 3.0, 0.05);
    // 128 kbit/s for 3 s is about 48 kB.
    EXPECT_NEAR(double(QFileInfo(path("tone.m4a")).size()), 48000.0, 8000.0);

    const std::vector<float> decoded = AudioDecoder::decodeFile(path("tone.m4a"), writerRate, 2);
    double sumOfSquares = 0;
    // Measures the left channel over the second second, frames 44100 to 88199, away from both ends
    // of the take. A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354, so a change in
    // loudness would show.
    for (size_t i = size_t(writerRate); i < size_t(2 * writerRate); ++i)
        sumOfSquares += double(decoded[i * 2]) * decoded[i * 2];
    EXPECT_NEAR(std::sqrt(sumOfSquares / writerRate), 0.5 / std::sqrt(2.0), 0.02);
}

TEST_F(AacFileWriterTest, TheFileOnDiskDecodesAtEveryMomentOfWriting)
{
    AacFileWriter writer(path("live.m4a"), writerRate, 2, 128000);
    double written = 0;
    // The checks run after 0.7, 1.8 and 3.1 s in total, with the writer still open and finish()
    // not called.
    for (const double step : {0.7, 1.1, 1.3}) {
        writeSeconds(writer, written, step);
        written += step;

        // The flushed part is a clean file that holds all but the last
        // fragment and the encoder's look-ahead.
        const QString complete = path(QStringLiteral("complete-%1.m4a").arg(written));
        copyPrefix(path("live.m4a"), complete, writer.completeBytes());
        EXPECT_GE(decodedSeconds(complete, writerRate), written - AacFileWriter::fragmentSeconds - 0.1) << written;

        // So is whatever the file holds, cut anywhere (a process killed mid-write).
        const QString cut = path(QStringLiteral("cut-%1.m4a").arg(written));
        // Reaches up to 700 bytes past the complete part, into a fragment that may be unfinished.
        // Here decoding merely has to work without throwing; how much sound comes out is left
        // open.
        copyPrefix(path("live.m4a"), cut, writer.completeBytes() + 700);
        EXPECT_NO_THROW(decodedSeconds(cut, writerRate)) << written;
    }
}

TEST_F(AacFileWriterTest, AFullDiskStopsTheWriterAndLeavesTheCompleteFragmentsDecodable)
{
    // How far a 2.2 s take reaches before and after its last fragment and index.
    qint64 header = 0;
    qint64 beforeFinish = 0;
    {
        AacFileWriter writer(path("measure.m4a"), writerRate, 2, 128000);
        // Read before any audio is written, so this is what the constructor alone has put into the
        // file.
        header = writer.completeBytes();
        writeSeconds(writer, 0, 2.2);
        beforeFinish = writer.completeBytes();
        writer.finish();
        // Makes sure that finishing adds more than 100 bytes, so that the limit of beforeFinish +
        // 50 used below runs out during finish() and not after it.
        ASSERT_GT(writer.completeBytes(), beforeFinish + 100);
    }

    // The limits build on the measured sizes, not on fixed totals. At 128 kbit/s, 2000 bytes hold
    // about 0.13 s, too little for one fragment, so nothing is decodable. 30000 bytes hold about
    // 1.9 s, of which the complete fragments must give between 1.0 and 2.1 s.
    const struct
    {
        const char *name;
        qint64 sizeLimit;
        double seconds;     // written until the disk is full
        double keptAtLeast; // decodable seconds left in the file
        double keptAtMost;
    } cases[] = {
        {"the first fragment does not fit", header + 2000, 2.2, 0.0, 0.0},
        {"full after a few fragments", header + 30000, 4.0, 1.0, 2.1},
        {"full while writing the last fragment and the index", beforeFinish + 50, 2.2, 1.5, 2.1},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString file = path(QStringLiteral("%1.m4a").arg(entry.sizeLimit));
        QString reason;
        // Declared outside the try block, because the checks below go on using the writer after it
        // has thrown.
        AacFileWriter writer(file, writerRate, 2, 128000, entry.sizeLimit);
        try {
            writeSeconds(writer, 0, entry.seconds);
            // In the last case the audio itself fits and the error comes from here, so both calls
            // have to be inside the try block.
            writer.finish();
        } catch (const AppError &error) {
            reason = error.description();
        }
        EXPECT_TRUE(reason.contains("No space left on device")) << reason.toStdString();
        EXPECT_EQ(QFileInfo(file).size(), writer.completeBytes()) << "the unfinished fragment is cut off";
        EXPECT_LE(writer.completeBytes(), entry.sizeLimit);
        EXPECT_NO_THROW(writeSeconds(writer, entry.seconds, 1.0)) << "a failed writer takes no more audio";
        EXPECT_NO_THROW(writer.finish());
        // Checked again because the calls after the failure must not have added bytes to the file.
        EXPECT_EQ(QFileInfo(file).size(), writer.completeBytes());

        // A file cut back to its header must still open and count as 0 seconds, as the first case
        // expects.
        const double kept = decodedSeconds(file, writerRate);
        EXPECT_GE(kept, entry.keptAtLeast);
        EXPECT_LE(kept, entry.keptAtMost);
    }
}

TEST_F(AacFileWriterTest, AFileThatCannotBeCreatedIsAClearError)
{
    try {
        // The parent folder does not exist, and the writer does not create it: the constructor
        // throws, before any audio is handed over.
        AacFileWriter writer(path("missing-folder/take.m4a"), writerRate, 2, 128000);
        FAIL() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), "AudioRecorder");
        EXPECT_TRUE(error.description().contains("take.m4a")) << error.description().toStdString();
    }
}
