/*
 * Drives AudioPlayer from set-up to playback with a scripted platform player, scripted cloud state
 * and a test clock. A set-up waits for a cloud item to become current, has the file probed on the
 * thread pool and creates the player when the answer is back. Cloud waits and progress ticks move
 * with clock().advance(), while a probe needs real time and the event loop, so tests advance first
 * and then wait until ready. The last two tests use real sound files and the default player.
 */
#include "ScriptedCloudItems.h"
#include "fakes/ScriptedAudioPlayer.h"
#include "models/NotificationNames.h"
#include "platform/files/FileManager.h"
#include "platform/files/HeldFile.h"
#include "platform/files/OpenFolder.h"
#include "platform/system/LogCapture.h"
#include "platform/system/NotificationCenter.h"
#include "services/AudioPlayer.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvel;
using namespace std::chrono_literals;
using DownloadStatus = CloudItemDownloads::DownloadStatus;

class AudioPlayerTest : public test::TestEnvironment
{
protected:
    void SetUp() override
    {
        TestEnvironment::SetUp();
        QDir().mkpath(recordingsFolder());
        AudioPlayer::PlayerFactory factory;
        // Runs on the thread pool.
        factory.probe = [this](const QString &path) {
            ++m_probes;
            // Counted here and checked by the test in the main thread, so a probe in the wrong
            // place shows as a number and does not disturb the set-up.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++m_probesOnTheMainThread;
            // Bounded, so that a probe on the main thread fails the test instead of hanging it.
            if (path.endsWith("slow.m4a"))
                m_slowProbe.tryAcquire(1, 10000);
            if (path.endsWith("corrupt.m4a"))
                throw AppError("AudioDecoder", -1, "Cannot open audio file corrupt.m4a: Invalid data");
            // The name alone decides the answer, as the files hold no real sound. Two durations
            // let a test tell which file was set up last.
            return path.endsWith("short.m4a") ? 30.0 : 120.0;
        };
        factory.create = [this](const QString &, double duration) -> std::unique_ptr<PlatformAudioPlayer> {
            auto player = std::make_unique<test::ScriptedAudioPlayer>(duration);
            // Only a borrowed pointer is kept, since the AudioPlayer owns the player. An entry
            // dangles once its player is released, so tests use the newest one or compare
            // addresses.
            m_created.push_back(player.get());
            return player;
        };
        m_player = std::make_unique<AudioPlayer>(m_notifications, factory, m_cloud);
    }

    void TearDown() override
    {
        // More permits than any test needs let a probe that is still waiting finish at once. The
        // pool must be idle before the fixture goes, because the probe uses its semaphore and
        // counters. Without the permits waitForDone could sit out the 10 second limit.
        m_slowProbe.release(100);
        QThreadPool::globalInstance()->waitForDone();
        m_player.reset();
        TestEnvironment::TearDown();
    }

    // The file is probed on the thread pool: the set-up ends a moment later.
    void waitUntilReady()
    {
        // For a second file in the same test this relies on setupAudio clearing the ready state
        // before it returns. Otherwise the wait would end at once on the state of the previous
        // file.
        ASSERT_TRUE(test::processEventsUntil([this] { return m_player->isReady(); }));
    }
    void waitForLogLine(const QString &line)
    {
        ASSERT_TRUE(test::processEventsUntil([&] { return m_log.contains(line); })) << line.toStdString();
    }

    QString recordingsFolder() const { return documentsFolder() + "/Recordings"; }

    // Rewrites the file if it is there already, so calling it again just to get the URL does no
    // harm. The file is closed when the function returns.
    QUrl existingFile(const QString &name) const
    {
        QFile file(recordingsFolder() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write("audio");
        return QUrl::fromLocalFile(file.fileName());
    }

    // Needs a set-up that has come through, since back() on an empty list is undefined. After a
    // second set-up it means the newer player.
    test::ScriptedAudioPlayer &platformPlayer() { return *m_created.back(); }

    LogCapture m_log;
    QSemaphore m_slowProbe; // "slow.m4a" is probed once the test releases it
    // Atomic, as probes count from pool threads while the test reads from the main thread.
    std::atomic_int m_probes = 0;
    std::atomic_int m_probesOnTheMainThread = 0;
    std::shared_ptr<test::ScriptedCloudItems> m_cloud = std::make_shared<test::ScriptedCloudItems>();
    std::vector<test::ScriptedAudioPlayer *> m_created;
    NotificationCenter m_notifications;
    // Declared after the notification center it is given, so it is destroyed before it.
    std::unique_ptr<AudioPlayer> m_player;
};

TEST_F(AudioPlayerTest, LocalFileBecomesReadyWithItsDurationAndDoesNotPlay)
{
    const QUrl url = existingFile("1767603600.0.m4a");

    m_player->setupAudio(url, false);
    waitUntilReady();

    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(m_player->currentTime(), 0);
    EXPECT_EQ(m_player->duration(), 120);
    EXPECT_EQ(m_player->currentUrl(), url);
    // Without autoplay the player is created but not prepared. Preparing is left to play().
    EXPECT_EQ(platformPlayer().prepareCount, 0);
    EXPECT_TRUE(m_cloud->downloadRequests.isEmpty());
    // The whole log is compared, so an additional line or a changed order fails as well as a
    // missing one.
    EXPECT_EQ(m_log.lines(),
              QStringList({
                  "🎵 [DEBUG] AudioPlayer.setupAudio called with URL: " + url.path(),
                  "🎵 [DEBUG] Autoplay: false",
                  "🎵 [DEBUG] Audio file exists, continuing setup",
                  "🎵 [DEBUG] Creating AVAudioPlayer with URL: " + url.toLocalFile(),
                  "🎵 [DEBUG] AVAudioPlayer created successfully",
                  "🎵 [DEBUG] Audio duration: 120.0",
              }));
}

TEST_F(AudioPlayerTest, AutoplayPreparesPlaysAndRunsTheProgressTimer)
{
    m_player->setupAudio(existingFile("a.m4a"), true);
    waitUntilReady();

    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(platformPlayer().playCount, 1);
    EXPECT_EQ(clock().activeTimerCount(), 1);
    EXPECT_TRUE(m_log.contains("🎵 [DEBUG] Audio prepared to play"));
    EXPECT_TRUE(m_log.contains("🎵 [DEBUG] Auto-playing audio"));
    EXPECT_TRUE(m_log.contains("🎵 [DEBUG] Is playing after play call: true"));
}

TEST_F(AudioPlayerTest, MissingFilePostsOneNotificationWithItsName)
{
    QStringList notified;
    m_notifications.addObserver(NotificationNames::audioFileNotFound, nullptr, [&](const QVariantMap &info) {
        notified.append(info.value(NotificationNames::fileNameKey).toString());
    });
    const QString path = recordingsFolder() + "/gone.m4a";

    m_player->setupAudio(QUrl::fromLocalFile(path), false);
    // Runs past the 30 seconds that a cloud item may take, so a late second notification or a late
    // player would show up in the checks below.
    clock().advance(31s);

    EXPECT_EQ(notified, QStringList{"gone.m4a"});
    EXPECT_FALSE(m_player->isReady());
    EXPECT_TRUE(m_created.empty());
    EXPECT_TRUE(m_log.contains("🎵 [DEBUG] ERROR: Audio file doesn't exist at " + path));
}

TEST_F(AudioPlayerTest, CloudItemsAreWaitedForUpToThirtySeconds)
{
    const struct
    {
        const char *name;
        std::optional<DownloadStatus> status;
        bool readable;
        std::chrono::milliseconds readyAfter;
        int downloadRequests;
    } cases[] = {
        {"already current: no wait", DownloadStatus::Current, true, 0ms, 0},
        {"state unreadable: played as a local file", std::nullopt, false, 0ms, 0},
        {"only an old copy here: never current, 30 attempts", DownloadStatus::Downloaded, true, 30s, 0},
        {"no status: never current, 30 attempts", std::nullopt, true, 30s, 0},
        {"placeholder: download asked for, then 30 attempts", DownloadStatus::NotDownloaded, true, 30s, 1},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QUrl url = existingFile("cloud.m4a");
        m_cloud->cloudPaths = {url.toLocalFile()};
        m_cloud->status = entry.status;
        m_cloud->readable = entry.readable;
        m_cloud->downloadRequests.clear();

        m_player->setupAudio(url, false);
        // Pins the wait from both sides: after 29.9 seconds the set-up is still waiting, and the
        // last 100 ms end it. The two cases without a wait skip this, and they get ready without
        // the clock moving at all.
        if (entry.readyAfter > 0ms) {
            clock().advance(entry.readyAfter - 100ms);
            EXPECT_FALSE(m_player->isReady());
            clock().advance(100ms);
        }

        // The end of the wait only starts the probe, so even after the full 30 seconds the event
        // loop has to run before the player is ready.
        waitUntilReady();
        EXPECT_EQ(m_cloud->downloadRequests.size(), entry.downloadRequests);
    }
}

TEST_F(AudioPlayerTest, DownloadEndsTheWaitOnceTheItemIsCurrent)
{
    const QUrl url = existingFile("cloud.m4a");
    m_cloud->cloudPaths = {url.toLocalFile()};
    m_cloud->status = DownloadStatus::NotDownloaded;

    m_player->setupAudio(url, false);
    // Two seconds pass with the item still missing. The new state is then noticed within the third
    // second, far short of the full wait.
    clock().advance(2s);
    EXPECT_FALSE(m_player->isReady());
    m_cloud->status = DownloadStatus::Current;
    clock().advance(1s);

    waitUntilReady();
    // The item was looked at several times while it was missing, yet the download was asked for
    // once.
    EXPECT_EQ(m_cloud->downloadRequests, QStringList{url.toLocalFile()});
}

TEST_F(AudioPlayerTest, DownloadThatCannotStartEndsTheSetUp)
{
    const QUrl url = existingFile("cloud.m4a");
    m_cloud->cloudPaths = {url.toLocalFile()};
    m_cloud->status = DownloadStatus::NotDownloaded;
    m_cloud->downloadError = "The sync client is not running";

    m_player->setupAudio(url, false);
    // Running past the whole wait shows that the failed request ended the set-up and that no later
    // attempt creates a player.
    clock().advance(31s);

    EXPECT_FALSE(m_player->isReady());
    EXPECT_TRUE(m_created.empty());
    EXPECT_TRUE(m_log.contains("Error accessing audio file: The sync client is not running"));
}

TEST_F(AudioPlayerTest, FileGoneAfterTheWaitEndsTheSetUpSilently)
{
    const QUrl url = existingFile("cloud.m4a");
    m_cloud->cloudPaths = {url.toLocalFile()};
    m_cloud->status = DownloadStatus::Downloaded;

    m_player->setupAudio(url, false);
    // The file was there when the set-up began and goes during the wait. It has to be looked for
    // again afterwards, or a player would be made for a missing file.
    QFile::remove(url.toLocalFile());
    clock().advance(30s);

    EXPECT_FALSE(m_player->isReady());
    EXPECT_TRUE(m_created.empty());
}

TEST_F(AudioPlayerTest, NewerSetUpWinsOverAnOlderOneStillWaiting)
{
    const QUrl slow = existingFile("slow-cloud.m4a");
    const QUrl chosenLater = existingFile("local.m4a");
    m_cloud->cloudPaths = {slow.toLocalFile()};
    m_cloud->status = DownloadStatus::Downloaded;

    m_player->setupAudio(slow, false);
    clock().advance(5s);
    m_player->setupAudio(chosenLater, false);
    waitUntilReady();
    // The older set-up began 5 seconds before the newer one, so this takes it past its 30 seconds.
    // It wakes up, finds itself superseded and must leave the newer player and URL alone.
    clock().advance(30s);

    EXPECT_EQ(m_created.size(), 1u);
    EXPECT_EQ(m_player->currentUrl(), chosenLater);
    EXPECT_TRUE(m_log.contains("Error accessing audio file: the set-up was superseded"));
}

TEST_F(AudioPlayerTest, FileIsProbedOnTheThreadPoolWhileTheMainThreadGoesOn)
{
    m_player->setupAudio(existingFile("slow.m4a"), false);

    // setupAudio returned while the probe still holds the file.
    EXPECT_FALSE(m_player->isReady());
    // The probe can answer only from here on, so the set-up cannot have been ready before, however
    // fast the pool is.
    m_slowProbe.release();
    waitUntilReady();
    m_player->setupAudio(existingFile("short.m4a"), false);
    waitUntilReady();

    // Each set-up probes its file once, and the duration of 30 below belongs to the second one.
    EXPECT_EQ(m_probes, 2);
    EXPECT_EQ(m_probesOnTheMainThread, 0);
    EXPECT_EQ(m_player->duration(), 30);
}

TEST_F(AudioPlayerTest, SetUpSupersededOrOrphanedWhileProbingCreatesNoPlayer)
{
    const QUrl slow = existingFile("slow.m4a");
    m_player->setupAudio(slow, false);
    m_player->setupAudio(existingFile("local.m4a"), false);
    // The local file gets ready while the first probe still holds its thread, so another pool
    // thread has to be free for it.
    waitUntilReady();

    m_slowProbe.release();
    // The log line is the sign that the older set-up has run to its end. Counting the players
    // earlier could pass only because it had not come back yet.
    waitForLogLine("Error accessing audio file: the set-up was superseded");
    EXPECT_EQ(m_created.size(), 1u);
    EXPECT_EQ(m_player->currentUrl(), existingFile("local.m4a"));

    // The first half logged the very line that is waited for below, so without clearing the second
    // wait would end at once.
    m_log.clear();
    m_player->setupAudio(slow, false);
    // The AudioPlayer goes while its probe is still running. When the answer comes back, the
    // set-up has to notice this without touching the destroyed object.
    m_player.reset();
    m_slowProbe.release();
    waitForLogLine("Error accessing audio file: the set-up was superseded");
    EXPECT_EQ(m_created.size(), 1u);
}

TEST_F(AudioPlayerTest, PlayerThatCannotOpenTheFileKeepsThePreviousOne)
{
    m_player->setupAudio(existingFile("good.m4a"), false);
    waitUntilReady();
    test::ScriptedAudioPlayer *first = &platformPlayer();

    m_player->setupAudio(existingFile("corrupt.m4a"), false);
    waitForLogLine("🎵 [DEBUG] ERROR setting up audio player: Cannot open audio file corrupt.m4a: Invalid data");

    // The failed set-up is not ready, although the player of the good file is still held. The two
    // states are separate, so having a player does not mean being ready.
    EXPECT_FALSE(m_player->isReady());
    EXPECT_EQ(m_player->player(), first);
}

TEST_F(AudioPlayerTest, NewFileReleasesThePreviousPlayer)
{
    m_player->setupAudio(existingFile("first.m4a"), false);
    waitUntilReady();
    // The flag is shared and outlives the player. It has to be fetched now, because the player
    // itself may not be touched once the second set-up has replaced it.
    const std::shared_ptr<bool> firstReleased = platformPlayer().released;

    m_player->setupAudio(existingFile("second.m4a"), false);
    waitUntilReady();

    EXPECT_TRUE(*firstReleased);
    EXPECT_EQ(m_player->player(), m_created.back());
}

TEST_F(AudioPlayerTest, ProgressFollowsThePlayerEveryTenthOfASecond)
{
    m_player->setupAudio(existingFile("a.m4a"), false);
    waitUntilReady();
    m_player->play();

    platformPlayer().position = 1.25;
    // 99 ms are one short of a tick, so the new position is not shown yet. The next millisecond
    // completes the 100 and the tick copies 1.25.
    clock().advance(99ms);
    EXPECT_EQ(m_player->currentTime(), 0);
    clock().advance(1ms);
    EXPECT_EQ(m_player->currentTime(), 1.25);

    // Nobody calls pause() here, so only the next tick can bring isPlaying() in line with the
    // platform player.
    platformPlayer().playing = false; // the platform player stopped by itself
    clock().advance(100ms);
    EXPECT_FALSE(m_player->isPlaying());
}

TEST_F(AudioPlayerTest, TickAtOrPastTheEndStopsAndShowsTheStart)
{
    // The file lasts 120 seconds, so the two rounds cover a tick exactly at the end and one beyond
    // it. Each round gets a new player, which is why stopCount is 1 both times.
    for (double position : {120.0, 121.0}) {
        m_player->setupAudio(existingFile("a.m4a"), false);
        waitUntilReady();
        m_player->play();
        platformPlayer().position = position;

        clock().advance(100ms);

        EXPECT_FALSE(m_player->isPlaying());
        EXPECT_EQ(m_player->currentTime(), 0);
        EXPECT_EQ(platformPlayer().stopCount, 1);
        EXPECT_EQ(clock().activeTimerCount(), 0);
    }
}

TEST_F(AudioPlayerTest, SkipsStayWithinTheFile)
{
    m_player->setupAudio(existingFile("a.m4a"), false);
    waitUntilReady();

    m_player->seek(110);
    // 110 + 15 would be 125, which is held at the duration of 120. Further down 5 - 15 would be
    // -10, which is held at 0.
    m_player->skipForward(15);
    EXPECT_EQ(m_player->currentTime(), 120);
    // The player's own position is checked next to the time shown, so the limit must apply to the
    // seek itself and not just to the display.
    EXPECT_EQ(platformPlayer().position, 120);

    m_player->seek(5);
    m_player->skipBackward(15);
    EXPECT_EQ(m_player->currentTime(), 0);
    EXPECT_EQ(platformPlayer().position, 0);

    m_player->skipForward(15);
    // From 0 a skip of 15 fits and is taken in full, so the limits leave ordinary skips alone.
    EXPECT_EQ(m_player->currentTime(), 15);
}

TEST_F(AudioPlayerTest, PlayWhilePlayingDoesNotPrepareAgainAndPauseStopsTheTimer)
{
    m_player->setupAudio(existingFile("a.m4a"), false);
    waitUntilReady();
    m_player->play();
    m_player->play();

    EXPECT_EQ(platformPlayer().prepareCount, 1);
    // The second play() reaches the platform player again, but it neither prepares it anew nor
    // starts a second progress timer.
    EXPECT_EQ(platformPlayer().playCount, 2);
    EXPECT_EQ(clock().activeTimerCount(), 1);

    m_player->pause();
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(clock().activeTimerCount(), 0);
}

TEST_F(AudioPlayerTest, PlayWithoutAPlayerDoesNothing)
{
    // No set-up has run, so there is no platform player to call, and no timer may start that would
    // ask one for its position.
    m_player->play();

    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(clock().activeTimerCount(), 0);
    EXPECT_TRUE(m_log.contains("🎵 [DEBUG] Player exists: false"));
}

TEST_F(AudioPlayerTest, DefaultPlayerReadsTheDurationOfARealFile)
{
    const QString path = recordingsFolder() + "/tone.wav";
    test::writeSineWav(path, 16000, 1, 2.0);
    AudioPlayer player(m_notifications);

    player.setupAudio(QUrl::fromLocalFile(path), false);

    ASSERT_TRUE(test::processEventsUntil([&] { return player.isReady(); }));
    EXPECT_NEAR(player.duration(), 2.0, 0.001);
}

// A sync folder copy is played as the file that was checked and held, even
// when its name leads to another file by the time the player opens it.
TEST_F(AudioPlayerTest, AHeldFileIsPlayedWhateverItsNameLeadsToNow)
{
    const QString path = recordingsFolder() + "/copy.wav";
    test::writeSineWav(path, 16000, 1, 2.0);
    std::shared_ptr<const HeldFile> held =
        FileManager::openRegularFile(OpenFolder::open(recordingsFolder()), "copy.wav");
    ASSERT_NE(held, nullptr);
    const QString other = documentsFolder() + "/private.wav";
    test::writeSineWav(other, 16000, 1, 3.0);
    // The file was opened before its name is removed, so its content stays reachable through
    // `held`.
    ASSERT_TRUE(QFile::remove(path));
    // The name now leads to a sound of 3 seconds outside the recordings folder, while the held one
    // lasts 2. The duration at the end therefore tells which of them was opened.
    ASSERT_TRUE(QFile::link(other, path));
    AudioPlayer player(m_notifications);

    // The test gives up its own reference here, so from now on the set-up has to keep the file
    // open by itself until the player has read it.
    player.setupAudio(QUrl::fromLocalFile(path), false, std::move(held));

    ASSERT_TRUE(test::processEventsUntil([&] { return player.isReady(); }));
    EXPECT_NEAR(player.duration(), 2.0, 0.001);
    // The URL is still the name that was asked for, although the sound comes from the held file.
    EXPECT_EQ(player.currentUrl(), QUrl::fromLocalFile(path));
}
