/*
 * Feeds an encoder thread with sine blocks and checks the file it leaves behind, once for a normal
 * take and once for a disk that fills up. Audio goes from push() through the encoder's thread into
 * the AacFileWriter it owns, and finish() ends the take. A failure comes back through a handler
 * that runs on another thread, so the tests collect it in a shared record and wait on a future
 * before they look at the file.
 */
#include "DecodedLength.h"

#include "platform/audio/AacEncoderThread.h"
#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioDecoder.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <numbers>

using namespace quorvel;

namespace {

using test::decodedSeconds;

constexpr int encoderRate = 44100;

// 50 ms blocks of interleaved stereo 16-bit sine, as the capture thread pushes them.
void pushSeconds(AacEncoderThread &encoder, double seconds)
{
    // 44100 * 0.05 = 2205 frames. Only whole blocks are pushed, so a length that is no multiple of
    // 50 ms would be rounded up.
    constexpr qsizetype blockFrames = 2205;
    for (qsizetype first = 0; first < qsizetype(seconds * encoderRate); first += blockFrames) {
        // Left uninitialized because the loop below fills all 2205 * 2 * 2 = 8820 bytes.
        QByteArray block(blockFrames * 2 * qsizetype(sizeof(qint16)), Qt::Uninitialized);
        auto *samples = reinterpret_cast<qint16 *>(block.data());
        for (qsizetype i = 0; i < blockFrames; ++i)
            samples[i * 2] = samples[i * 2 + 1] =
                qint16(std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * double(first + i) / encoderRate)));
        encoder.push(std::move(block));
    }
}

// What the failure handler was told, and where.
struct Failures
{
    // Guards the fields while the handler writes them. The tests read them without the lock, which
    // is sound only once finish() has returned and no handler call can still be running.
    std::mutex mutex;
    int count = 0;
    QString reason;
    QThread *thread = nullptr;
    // A promise can be fulfilled once and throws on a second attempt, so the handler sets it for
    // the first failure only. Later calls still raise the count, which lets a test notice a
    // repeated report.
    std::promise<void> first;

    AacEncoderThread::FailureHandler handler()
    {
        // Captures this, so the record must outlive the encoder. The tests declare it first, and
        // it is therefore destroyed last.
        return [this](const QString &failure) {
            std::lock_guard lock(mutex);
            if (++count == 1) {
                reason = failure;
                thread = QThread::currentThread();
                first.set_value();
            }
        };
    }
};

} // namespace

class AacEncoderThreadTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QTemporaryDir m_folder;
};

TEST_F(AacEncoderThreadTest, EncodesEverythingQueuedBeforeFinish)
{
    Failures failures;
    AacEncoderThread encoder(std::make_unique<AacFileWriter>(path("take.m4a"), encoderRate, 2, 128000),
                             failures.handler());
    pushSeconds(encoder, 3.0);
    encoder.finish();

    EXPECT_TRUE(encoder.error().isEmpty()) << encoder.error().toStdString();
    EXPECT_EQ(failures.count, 0);
    // After a clean finish no unfinished tail is left: the part known to be complete is the whole
    // file.
    EXPECT_EQ(encoder.completeBytes(), QFileInfo(path("take.m4a")).size());
    EXPECT_NEAR(decodedSeconds(path("take.m4a"), encoderRate), 3.0, 0.05);
}

TEST_F(AacEncoderThreadTest, AFullDiskStopsTheEncoderAtOnceAndIsReportedOnceFromItsThread)
{
    Failures failures;
    // The last argument caps the file at 30000 bytes to act as a full disk. At 128 kbit/s that is
    // about 1.9 s, well within the 4 s pushed.
    AacEncoderThread encoder(std::make_unique<AacFileWriter>(path("full.m4a"), encoderRate, 2, 128000, 30000),
                             failures.handler());
    auto failed = failures.first.get_future();
    pushSeconds(encoder, 4.0);
    // The time limit turns a lost report into a failed test instead of a hang.
    ASSERT_EQ(failed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "no failure reported";

    // Taken as soon as the failure is known, so the file must already have its final size when the
    // handler runs.
    const qint64 keptBytes = QFileInfo(path("full.m4a")).size();
    // Audio that comes after the failure is dropped, and finishing writes nothing.
    pushSeconds(encoder, 1.0);
    encoder.finish();

    EXPECT_EQ(failures.count, 1);
    EXPECT_NE(failures.thread, QThread::currentThread());
    EXPECT_TRUE(failures.reason.contains("No space left on device")) << failures.reason.toStdString();
    EXPECT_EQ(encoder.error(), failures.reason);
    EXPECT_EQ(QFileInfo(path("full.m4a")).size(), keptBytes);
    EXPECT_EQ(encoder.completeBytes(), keptBytes);
    EXPECT_GT(decodedSeconds(path("full.m4a"), encoderRate), 1.0);
}
