/*
 * Exports pieces of a generated recording and finds out from the sound itself which piece was
 * taken. The source changes its pitch every second, so the pitch of the decoded target tells where
 * the export began, and its duration tells where it ended. A session is created for a source and a
 * target, given a time range and then run, with the outcome read from the returned status and
 * error().
 */
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioExportSession.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr int sourceRate = 16000;

// A tone whose frequency tells the second it was made in: 200 Hz + 100 Hz per second.
double secondsTone(qsizetype frame)
{
    const double seconds = double(frame) / sourceRate;
    // Frame 40000 lies at 2.5 s and gets 200 + 100 * 2 = 400 Hz. As the frequencies are whole
    // numbers, each change falls on a completed cycle and the wave has no jump there.
    const double frequency = 200.0 + 100.0 * std::floor(seconds);
    return 0.5 * std::sin(2 * std::numbers::pi * frequency * seconds);
}

// The dominant frequency of `samples` from its zero crossings.
double frequencyOf(const std::vector<float> &samples)
{
    int crossings = 0;
    for (size_t index = 1; index < samples.size(); ++index) {
        if ((samples[index - 1] < 0) != (samples[index] < 0))
            ++crossings;
    }
    // A sine crosses zero twice per cycle: 400 crossings in half a second are 200 cycles, hence
    // 400 Hz. The samples must not be empty, or this divides zero by zero.
    return crossings / 2.0 / (double(samples.size()) / sourceRate);
}

class AudioExportSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = folder.filePath(QStringLiteral("tones.wav"));
        writeWav(source, sourceRate, 1, 6 * sourceRate, [](qsizetype frame, int) { return secondsTone(frame); });
    }

    QTemporaryDir folder;
    QString source;
};

TEST_F(AudioExportSessionTest, ATimeRangeExportsExactlyThatPieceOfTheAudio)
{
    struct Case
    {
        double start;
        double length;
        // Expected length, which differs from the requested one when the range passes the end: 10
        // s from second 4 of a 6 s source leave 2 s.
        double duration;
        double firstSecondFrequency;
    } cases[] = {
        {2.0, 3.0, 3.0, 400}, {0.0, 1.0, 1.0, 200}, {4.0, 10.0, 2.0, 600}, // clamped to the audio's end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        const QString target = folder.filePath(QStringLiteral("piece-%1.m4a").arg(c.start));
        std::unique_ptr<AudioExportSession> session = AudioExportSession::create(source, target, sourceRate);
        session->setTimeRange(c.start, c.length);
        ASSERT_EQ(session->run(), AudioExportSession::Status::Completed) << session->error().toStdString();

        // Within one AAC frame (64 ms here): the encoder's priming frame is counted.
        EXPECT_NEAR(AudioDecoder::fileDuration(target), c.duration, 0.065);
        // The half second kept from this runs from sample 4000 to 12000, so the target must decode
        // to at least 0.75 s.
        std::vector<float> samples = AudioDecoder::decodeFile(target, sourceRate, 1);
        // The middle of its first second, away from the encoder's edges.
        samples = std::vector<float>(samples.begin() + sourceRate / 4, samples.begin() + 3 * sourceRate / 4);
        // Neighbouring seconds are 100 Hz apart, so a tolerance of 10 Hz still tells a wrong start
        // from the right one.
        EXPECT_NEAR(frequencyOf(samples), c.firstSecondFrequency, 10);
    }
}

TEST_F(AudioExportSessionTest, ARangeThatIsNoNumberFailsAndLeavesNothing)
{
    const QString target = folder.filePath(QStringLiteral("nan.m4a"));
    std::unique_ptr<AudioExportSession> session = AudioExportSession::create(source, target, sourceRate);
    // Comparisons with NaN are false, so a plain range check or clamp can let it pass; the session
    // has to end as failed with a reason, and without a target file.
    session->setTimeRange(std::nan(""), 2.0);
    EXPECT_EQ(session->run(), AudioExportSession::Status::Failed);
    EXPECT_FALSE(session->error().isEmpty());
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
