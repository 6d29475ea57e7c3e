// Checkpoint copies every 30 s and the emergency copy.

#include "RecorderFixture.h"
#include "models/DoubleText.h"

#include "platform/system/LogCapture.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// While it lives, no file of this process may grow beyond `bytes`: a write
// past it fails with EFBIG, as one on a full disk fails with ENOSPC.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered, because its default action ends the process.
    // With the signal ignored, the write returns an error that the code under test can handle.
    explicit FileSizeLimit(rlim_t bytes)
        : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Starting from the current values keeps the hard limit as it was. Only the soft limit
        // drops, so the destructor may raise it again without special rights.
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit goes back before the signal handler. The other way round, a write past the limit
    // in between could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the process-wide limit a second time, at a moment nobody expects.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};

} // namespace

class RecorderCheckpointTest : public test::RecorderFixture
{
};

TEST_F(RecorderCheckpointTest, EveryThirtySecondsTheFileIsCopiedWithoutPausingTheRecorder)
{
    LogCapture log;
    recorder().startRecording();

    // Advancing the manual clock fires the checkpoint timer, but the copy itself runs on the
    // thread pool. Its result counts only after settle() has let it report back.
    clock().advance(30s);
    settle();

    EXPECT_EQ(contents(".checkpoint_1767603600.0.m4a"), contents("1767603600.0.m4a"));
    EXPECT_EQ(recorder().lastCheckpointDate(), clock().nowDateTime());
    EXPECT_TRUE(log.contains("✅ Recording checkpoint created at 2026-01-05 09:00:30 +0000"));
    EXPECT_EQ(script().pauseCalls, 0);
    EXPECT_TRUE(script().recording);

    // The next checkpoint replaces the copy with the file as it now stands.
    writeFile("1767603600.0.m4a", "grown audio");
    clock().advance(30s);
    settle();
    EXPECT_EQ(contents(".checkpoint_1767603600.0.m4a"), "grown audio");
    // Comparing the whole folder also shows that no temporary file of either copy is left.
    EXPECT_EQ(folderContents(), QStringList({".checkpoint_1767603600.0.m4a", "1767603600.0.m4a"}));
}

TEST_F(RecorderCheckpointTest, NoCheckpointWhilePausedAndAFailedCopyIsLoggedOnly)
{
    // The checkpoint timer keeps running during a pause, so its tick does come at 30 s and has to
    // be turned down there.
    recorder().startRecording();
    recorder().pauseRecording();
    clock().advance(30s);
    settle();
    EXPECT_FALSE(QFile::exists(pathInFolder(".checkpoint_1767603600.0.m4a")));
    EXPECT_FALSE(recorder().lastCheckpointDate().has_value());

    // A folder in the way of the copy.
    recorder().resumeRecording();
    // A file cannot be renamed over a directory, and the inner folder keeps this one from being
    // empty.
    QDir(recordingsFolder()).mkpath(".checkpoint_1767603600.0.m4a/inside");
    LogCapture log;
    clock().advance(30s);
    settle();
    EXPECT_EQ(log.lines().filter("❌ Failed to create checkpoint: ").size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(recorder().lastCheckpointDate().has_value());
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_TRUE(script().recording);
}

TEST_F(RecorderCheckpointTest, ACopyThatFailsPartWayKeepsThePreviousCheckpointWhole)
{
    recorder().startRecording();
    clock().advance(30s);
    settle();
    const QByteArray first = contents(".checkpoint_1767603600.0.m4a");
    ASSERT_FALSE(first.isEmpty());
    // The first checkpoint must fit well under the 512 KiB limit used below, and must not be
    // empty, or finding it unchanged later would prove nothing.
    ASSERT_LT(first.size(), 256 * 1024);

    // The recording has grown past what the disk still takes.
    writeFile("1767603600.0.m4a", QByteArray(1024 * 1024, 'a'));
    LogCapture log;
    {
        // The 1 MiB recording is written before the limit applies, since the limit holds for every
        // file of the process. At 512 KiB the copy breaks off about halfway, and the end of the
        // block lifts the limit again.
        const FileSizeLimit diskFull(512 * 1024);
        clock().advance(30s);
        settle();
    }

    EXPECT_EQ(log.lines().filter("❌ Failed to create checkpoint: ").size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(contents(".checkpoint_1767603600.0.m4a"), first);
    EXPECT_EQ(folderContents(), QStringList({".checkpoint_1767603600.0.m4a", "1767603600.0.m4a"}))
        << "nothing of the failed copy is left";
    // The first copy succeeded at 30 s and the second failed at 60 s, so the date still reads 30
    // s, which is the current time less 30.
    EXPECT_EQ(recorder().lastCheckpointDate(), clock().nowDateTime().addSecs(-30));
    EXPECT_TRUE(recorder().isRecording());

    // With room again, the next checkpoint takes the whole file.
    clock().advance(30s);
    settle();
    EXPECT_EQ(contents(".checkpoint_1767603600.0.m4a").size(), 1024 * 1024);
}

TEST_F(RecorderCheckpointTest, AStopOrDiscardDuringACopyTouchesTheFilesOnceTheCopyHasEnded)
{
    // One round stops the recording and the other discards it, both before settle() has delivered
    // the result of the copy.
    for (const bool discard : {false, true}) {
        recorder().startRecording();
        const QString fileName = *recorder().currentRecordingId() + ".m4a";
        clock().advance(30s); // the copy starts and ends on the thread pool

        if (discard) {
            recorder().discardRecording();
            // The copy has not reported back yet: deleting now could race
            // its rename, which would bring a checkpoint back.
            EXPECT_TRUE(QFile::exists(pathInFolder(fileName))) << "deleted while the copy ran";
        } else {
            stopAndWait();
        }
        settle();

        EXPECT_FALSE(QFile::exists(pathInFolder(".checkpoint_" + fileName))) << "discard " << discard;
        // Only the stop keeps the recording, while the checkpoint goes in both rounds.
        EXPECT_EQ(QFile::exists(pathInFolder(fileName)), !discard);
        // Ids are start times, so moving the clock gives the second round a file name of its own.
        clock().advance(5s);
    }
    EXPECT_EQ(folderContents().size(), 1) << folderContents().join(' ').toStdString();
}

TEST_F(RecorderCheckpointTest, AnEmergencyCopyIsANewFileWithItsOwnRecord)
{
    writeFile("take.m4a", "audio");
    const QDateTime started = clock().nowDateTime().addSecs(-90);
    // The quarter second sets the time of the copy apart from whole seconds, so the name becomes
    // emergency_1767603600.25.m4a.
    clock().advance(250ms);
    const QString name = "emergency_" + doubleText(clock().secondsSince1970()) + ".m4a";

    const auto emergency = test::runTask(recorder().createEmergencyBackup(pathInFolder("take.m4a"), started, 90.0));

    ASSERT_TRUE(emergency.has_value());
    EXPECT_EQ(emergency->fileName, name);
    EXPECT_EQ(contents(name), "audio");
    // A UUID written with hyphens and without braces has 36 characters, unlike the ids of normal
    // recordings, which are start times.
    EXPECT_EQ(emergency->id.size(), 36);
    EXPECT_EQ(emergency->id, emergency->id.toUpper());
    EXPECT_EQ(emergency->createdAt, started);
    EXPECT_EQ(emergency->duration, 90.0);
    // The record carries 0 here although the copy holds five bytes, so the size cannot be relied
    // on for emergency records.
    EXPECT_EQ(emergency->fileSize, 0);
    EXPECT_EQ(emergency->lessonTitle, "Emergency backup");
    EXPECT_EQ(emergency->tags, QStringList({"emergency", "recovered"}));
    EXPECT_EQ(emergency->notes, "This recording was recovered after an interruption.");
    EXPECT_FALSE(emergency->chatId.has_value());
    EXPECT_TRUE(saved().isEmpty()) << "nothing joins the library";

    // A source that does not exist yields no record, and the folder check below shows that no
    // empty target is left either.
    const auto none = test::runTask(recorder().createEmergencyBackup(pathInFolder("missing.m4a"), started, 1.0));
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(folderContents(), QStringList({name, "take.m4a"}));
}
