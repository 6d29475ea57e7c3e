/*
 * Plays a 4 s mono ramp from a temporary file through PlaybackStream and checks where it starts,
 * how long it lasts, how a failure shows and that it can be destroyed while its worker is busy.
 * Since the ramp climbs from 0 to 1, a sample times rampSeconds gives its place in the file. Spies
 * are attached before start(), so no signal can come too early to be counted.
 */
#include "platform/audio/PlaybackStream.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

constexpr int rampRate = 8000;
constexpr double rampSeconds = 4.0;

// Reads everything the stream produces, as a sink would.
std::vector<float> readAll(PlaybackStream &stream)
{
    std::vector<float> samples;
    char block[4096];
    QElapsedTimer waited;
    waited.start();
    // Finishing is the normal way out; the 5 s limit keeps a stream that never finishes from
    // hanging the run, and the caller then sees isFinished() still false.
    while (!stream.isFinished() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        // One wake-up may find more than one block of 4096 bytes (1024 floats), so it reads until
        // nothing is left for now.
        for (qint64 count; (count = stream.read(block, sizeof block)) > 0;) {
            const auto *floats = reinterpret_cast<const float *>(block);
            samples.insert(samples.end(), floats, floats + count / qint64(sizeof(float)));
        }
    }
    return samples;
}

} // namespace

class PlaybackStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A ramp from 0 to 1 over the file: each sample's value tells its position.
        test::writeWav(m_ramp, rampRate, 1, qsizetype(rampSeconds * rampRate),
                       [](qsizetype frame, int) { return double(frame) / (rampSeconds * rampRate); });
    }

    QTemporaryDir m_folder;
    // Needs m_folder declared above it, because members are built in declaration order.
    const QString m_ramp = m_folder.filePath("ramp.wav");
};

TEST_F(PlaybackStreamTest, StartsAtTheRequestedPosition)
{
    PlaybackStream stream(m_ramp, 2.5, 1.0, rampRate, 1);
    QSignalSpy primed(&stream, &PlaybackStream::primed);
    stream.start();
    ASSERT_TRUE(primed.wait(5000));

    float first = -1;
    ASSERT_EQ(stream.read(reinterpret_cast<char *>(&first), sizeof first), qint64(sizeof first));
    // Within 50 ms of 2.5 s.
    EXPECT_NEAR(first * rampSeconds, 2.5, 0.05);
}

TEST_F(PlaybackStreamTest, RateScalesTheLengthOfTheRestOfTheFile)
{
    PlaybackStream stream(m_ramp, 1.0, 2.0, rampRate, 1);
    stream.start();

    const std::vector<float> samples = readAll(stream);

    ASSERT_TRUE(stream.isFinished());
    // 3 s of the file remain after 1.0 s and rate 2 halves them: 1.5 s, or 12000 mono samples.
    EXPECT_EQ(qsizetype(samples.size()), qsizetype(1.5 * rampRate));
    EXPECT_DOUBLE_EQ(stream.secondsRead(), 1.5);
    EXPECT_NEAR(samples.back() * rampSeconds, rampSeconds, 0.05);
    EXPECT_TRUE(stream.error().isEmpty());
}

TEST_F(PlaybackStreamTest, FileThatCannotBeDecodedReportsFailureInsteadOfPriming)
{
    PlaybackStream stream(m_folder.filePath("missing.m4a"), 0, 1.0, rampRate, 1);
    QSignalSpy failed(&stream, &PlaybackStream::failed);
    QSignalSpy primed(&stream, &PlaybackStream::primed);
    stream.start();

    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(failed.first().first().toString(), "Audio file not found: missing.m4a");
    EXPECT_EQ(primed.count(), 0);
    EXPECT_TRUE(stream.isFinished());
}

TEST_F(PlaybackStreamTest, DestroyingAStreamWhoseQueueIsFullStopsItsWorker)
{
    // The worker waits for room in a full queue; destruction must wake and join it.
    auto stream = std::make_unique<PlaybackStream>(m_ramp, 0, 1.0, rampRate, 1);
    QSignalSpy primed(stream.get(), &PlaybackStream::primed);
    stream->start();
    ASSERT_TRUE(primed.wait(5000));
    // One second of mono floats, 32000 bytes, has to be queued first.
    ASSERT_TRUE(test::processEventsUntil([&] { return stream->bytesAvailable() >= rampRate * qint64(sizeof(float)); }));

    stream.reset();
}
