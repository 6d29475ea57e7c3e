// Recording from the test microphone of the private PulseAudio daemon, in
// real time: a full take with a pause, and a recording process that is
// killed mid-recording.

#include "platform/audio/AudioDecoder.h"
#include "platform/files/FileManager.h"
#include "platform/system/Environment.h"
#include "platform/system/NotificationCenter.h"
#include "platform/system/SystemClock.h"
#include "services/RecordingManager.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;

namespace {

// Real time passes while the microphone delivers audio.
void recordFor(double seconds)
{
    // Seconds become whole milliseconds, so 0.5 gives 500.
    QDeadlineTimer deadline(qint64(seconds * 1000));
    // Events have to be processed all the while, or the manager's timers and queued signals would
    // stand still. Each pass is limited to 20 ms so that a busy queue can't hide the deadline for
    // long.
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Waits in real time, at most `seconds`, for `condition`.
template<typename Condition>
bool waitUntil(Condition condition, double seconds)
{
    // The condition is tested before any event runs, so one that already holds returns at once.
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Asked once more after the loop, so a condition met during the very last pass still counts as
    // success.
    return condition();
}

// The decoded size counts the samples of both channels, hence the division by 2 and then by the
// rate: 20 seconds are 1,764,000 samples, and 1,764,000 / 2 / 44100 = 20.
double decodedSeconds(const QString &path)
{
    return double(AudioDecoder::decodeFile(path, 44100, 2).size()) / 2 / 44100;
}

} // namespace

// Runs the manager against real audio and the real clock, unlike the tests with a manual clock.
// Everything it writes lies under one temporary folder, which is what lets a second environment,
// or a child process, continue on the same files.
class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString problem = test::microphoneProblem();
        // A fatal failure in SetUp() keeps the test body from running, so a missing microphone is
        // reported as such and not as a failed recording.
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        installEnvironment();
    }

    // The next start of the application: a fresh environment on the same folders.
    void installEnvironment()
    {
        Environment::install(std::make_shared<Environment>(
            AppInfo(), Paths(dataFolder(), documentsFolder()), std::make_shared<SystemClock>(),
            std::make_shared<Preferences>(m_folder.filePath("preferences.ini"))));
    }

    // The crash test passes these same two paths to its child, so parent and child work on one set
    // of files. The documents folder lies inside the data folder.
    QString dataFolder() const { return m_folder.filePath("data"); }
    QString documentsFolder() const { return m_folder.filePath("data/Documents"); }

    QTemporaryDir m_folder;
};

// The file must hold 10 + 5 = 15 seconds, without the 3 of the pause. The elapsed time the manager
// shows does count pauses, so it can't stand in for the length of the audio.
TEST_F(RecordingDeviceTest, TenSecondsPauseThreeResumeFiveGivesFifteenSecondsOfAac)
{
    NotificationCenter notifications;
    RecordingManager manager(notifications);
    manager.startRecording();
    ASSERT_TRUE(manager.isRecording()) << manager.startError().toStdString();
    // Copied while the recording runs, because the file is looked up by this id after the stop.
    const QString id = *manager.currentRecordingId();

    recordFor(10);
    EXPECT_NEAR(manager.recordingDuration(), 10.0, 1.01);
    const QList<qreal> levels = manager.audioLevels();
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.3) << "the meter follows the tone";
    manager.pauseRecording();
    recordFor(3);
    manager.resumeRecording();
    recordFor(5);

    std::optional<Recording> saved;
    QList<Recording> listAtCompletion;
    // The list is copied inside the completion to prove that the saved recording is already listed
    // when the caller hears of it, not some time later.
    manager.stopRecording([&](const std::optional<Recording> &record) {
        saved = record;
        listAtCompletion = manager.recordings();
    });
    // Saving goes on after stopRecording() returns, so the test waits for it. The check is fatal
    // because `saved` is dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 30));

    const QString file = documentsFolder() + "/Recordings/" + id + ".m4a";
    ASSERT_TRUE(QFileInfo::exists(file));
    const test::ProbedAudio probed = test::probeAudio(file);
    EXPECT_EQ(probed.codec, "aac");
    EXPECT_EQ(probed.profile, "LC");
    EXPECT_EQ(probed.sampleRate, 44100);
    EXPECT_EQ(probed.channels, 2);
    EXPECT_NEAR(probed.duration, 15.0, 0.3);
    ASSERT_FALSE(listAtCompletion.isEmpty());
    EXPECT_EQ(listAtCompletion.first(), *saved);
    EXPECT_EQ(saved->fileName, id + ".m4a");
    EXPECT_EQ(saved->fileSize, QFileInfo(file).size());
    EXPECT_NEAR(saved->duration, 15.0, 0.3);
}

// The recorder has to run in a process of its own, since a kill can't be staged inside the test.
// The child prints the path of its file, the parent kills it after twenty seconds, then decodes
// that file and lists it with a new manager.
TEST_F(RecordingDeviceTest, ARecordingKilledAfterTwentySecondsKeepsItsAudioForTheNextStart)
{
    QProcess child;
    // The child starts from a copy of the parent's variables, with only the two folders added or
    // replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVEL_DATA_DIR", dataFolder());
    environment.insert("QUORVEL_DOCUMENTS_DIR", documentsFolder());
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(RECORDING_CRASH_HELPER), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The loop ends on a complete line, after 15 seconds, or as soon as the child exits. Waiting
    // in steps of 100 ms keeps all three checked.
    QDeadlineTimer started(15000);
    while (!child.canReadLine() && !started.hasExpired() && child.state() == QProcess::Running)
        child.waitForReadyRead(100);
    const QString line = QString::fromUtf8(child.readLine()).trimmed();
    // If no line came, this fails on an empty string and shows the child's error output, where the
    // helper writes why it isn't recording.
    ASSERT_TRUE(line.startsWith("recording ")) << line.toStdString() << child.readAllStandardError().toStdString();
    const QString file = line.mid(QStringLiteral("recording ").size());

    recordFor(20);
    child.kill(); // SIGKILL: no chance to finish the file
    child.waitForFinished(5000);
    // Makes sure the kill ended the child. A helper that gave up by itself would have exited
    // normally.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Up to one of the twenty seconds may be missing, as the newest audio need not have reached
    // the file.
    EXPECT_GE(decodedSeconds(file), 19.0);
    const QString folder = QFileInfo(file).path();
    // Taken before the next start and with hidden files, so the comparison at the end shows that
    // listing the recording neither adds nor removes a file.
    const QStringList leftByTheCrash = FileManager::listDirectory(folder, FileManager::HiddenFiles::Include);

    // The next start lists the recording from its file.
    installEnvironment();
    NotificationCenter nextNotifications;
    RecordingManager nextStart(nextNotifications);
    test::runTask(nextStart.refreshRecordings(false, false));

    // Only the last suffix is cut, because ids contain a dot themselves: "1767603600.25.m4a" gives
    // "1767603600.25", where baseName() would stop at "1767603600".
    const QString id = QFileInfo(file).completeBaseName();
    const auto listed = std::find_if(nextStart.recordings().begin(), nextStart.recordings().end(),
                                     [&](const Recording &record) { return record.id == id; });
    ASSERT_NE(listed, nextStart.recordings().end());
    EXPECT_EQ(listed->fileName, id + ".m4a");
    EXPECT_GE(listed->duration, 19.0);
    EXPECT_EQ(FileManager::listDirectory(folder, FileManager::HiddenFiles::Include), leftByTheCrash);
}
