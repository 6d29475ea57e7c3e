#include "platform/clouddrive/FileSettling.h"
#include "platform/clouddrive/SyncFolder.h"
#include "platform/clouddrive/SyncFolderItems.h"
#include "platform/clouddrive/SyncFolderWatcher.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include "platform/system/Environment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(content);
}

// Appends `content` as a writer would at `when`: the file's time moves there.
void writeAt(const QString &path, const QByteArray &content, const QDateTime &when)
{
    writeFile(path, content);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// A folder the user chose, in a temporary place; the manual clock starts at
// the real time, so files written now are as old as the clock says.
class SyncFolderTest : public test::TestEnvironment
{
protected:
    void SetUp() override
    {
        TestEnvironment::SetUp();
        clock().setNow(std::chrono::system_clock::now());
    }

    QString chosen() const { return m_dir.path() + "/Shared"; }
    QString recordings() const { return chosen() + "/Documents/Recordings"; }

    SyncFolder &chooseExisting()
    {
        QDir().mkpath(chosen());
        test::runTask(m_folder.choose(chosen()));
        return m_folder;
    }

    QTemporaryDir m_dir;
    SyncFolder m_folder;
};

TEST_F(SyncFolderTest, AChosenFolderIsRememberedAndItsRecordingsFolderMade)
{
    EXPECT_EQ(m_folder.state(), SyncFolder::State::NotSet);
    EXPECT_FALSE(m_folder.recordingsFolder());

    chooseExisting();
    EXPECT_EQ(m_folder.state(), SyncFolder::State::Available);
    EXPECT_TRUE(m_folder.problem().isEmpty());
    EXPECT_EQ(m_folder.recordingsFolder(), recordings());
    EXPECT_TRUE(QDir(recordings()).exists());
    EXPECT_TRUE(QDir(chosen() + "/Documents/Deleted Recordings").exists());

    // The next start reads the choice and looks at the folder again.
    SyncFolder restarted;
    EXPECT_EQ(restarted.chosenFolder(), chosen());
    EXPECT_EQ(restarted.state(), SyncFolder::State::Checking);
    test::runTask(restarted.refresh());
    EXPECT_EQ(restarted.state(), SyncFolder::State::Available);

    m_folder.stopSyncing();
    EXPECT_EQ(m_folder.state(), SyncFolder::State::NotSet);
    EXPECT_EQ(SyncFolder().state(), SyncFolder::State::NotSet);
    // The files already there stay.
    EXPECT_TRUE(QDir(recordings()).exists());
}

TEST_F(SyncFolderTest, AFolderThatCannotBeUsedIsAStateWithItsReason)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &)> prepare;
        const char *reasonPart;
    } cases[] = {
        {"missing", [](const QString &) {}, "is not there"},
        {"a file", [](const QString &path) { writeFile(path, "x"); }, "is not a folder"},
        // Others can put a link there: copies and markers would go wherever it leads.
        {"its recordings folder a link",
         [this](const QString &path) {
             QDir().mkpath(path + "/Documents");
             QDir().mkpath(m_dir.path() + "/elsewhere");
             QFile::link(m_dir.path() + "/elsewhere", path + "/Documents/Recordings");
         },
         "Documents/Recordings is a link, not a folder"},
        {"its Documents a link",
         [this](const QString &path) {
             QDir().mkpath(path);
             QDir().mkpath(m_dir.path() + "/private/Recordings");
             QFile::link(m_dir.path() + "/private", path + "/Documents");
         },
         "Documents is a link, not a folder"},
        {"its deletions folder a link",
         [this](const QString &path) {
             QDir().mkpath(path + "/Documents");
             QFile::link(m_dir.path() + "/elsewhere", path + "/Documents/Deleted Recordings");
         },
         "Documents/Deleted Recordings is a link, not a folder"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = m_dir.path() + "/" + row.name;
        row.prepare(path);
        QSignalSpy changed(&m_folder, &SyncFolder::changed);
        test::runTask(m_folder.choose(path));
        EXPECT_EQ(m_folder.state(), SyncFolder::State::Unavailable);
        EXPECT_TRUE(m_folder.problem().contains(row.reasonPart)) << m_folder.problem().toStdString();
        EXPECT_TRUE(m_folder.problem().contains(path));
        EXPECT_GE(changed.count(), 1);
    }
}

// A folder chosen before folders were marked has no mark and no identity
// kept. At the next start one that holds its Documents/Recordings is the
// user's folder: it is marked and remembered. One without (the bare mount
// point of a drive not plugged in) is not there, and nothing is made in it.
TEST_F(SyncFolderTest, AFolderChosenBeforeMarksIsMarkedOnlyWhenItHoldsItsRecordings)
{
    const struct
    {
        const char *name;
        bool holdsRecordings;
    } rows[] = {{"holding its recordings", true}, {"a bare mount point", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(chosen()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(chosen()));
        if (row.holdsRecordings) {
            ASSERT_TRUE(QDir().mkpath(recordings()));
            ASSERT_TRUE(QDir().mkpath(chosen() + "/Documents/Deleted Recordings"));
        }
        Environment::current().preferences().setValue(QLatin1String(SyncFolder::folderKey), chosen());
        Environment::current().preferences().remove(QLatin1String(SyncFolder::identityKey));
        const QStringList before = QDir(chosen()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        SyncFolder started;
        test::runTask(started.refresh());

        const bool marked = QFile::exists(chosen() + "/" + SyncFolder::markName);
        EXPECT_EQ(marked, row.holdsRecordings);
        EXPECT_EQ(started.isAvailable(), row.holdsRecordings) << started.problem().toStdString();
        EXPECT_EQ(started.identity().has_value(), row.holdsRecordings);
        if (!row.holdsRecordings) {
            EXPECT_TRUE(started.problem().contains("Connect the drive or share it is on"))
                << started.problem().toStdString();
            EXPECT_EQ(QDir(chosen()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        }
    }
}

TEST_F(SyncFolderTest, AFolderThatGoesAwayBecomesUnavailableAndComesBack)
{
    chooseExisting();
    ASSERT_TRUE(QDir().rename(chosen(), chosen() + "-unplugged"));
    test::runTask(m_folder.refresh());
    EXPECT_EQ(m_folder.state(), SyncFolder::State::Unavailable);
    ASSERT_TRUE(QDir().rename(chosen() + "-unplugged", chosen()));
    test::runTask(m_folder.refresh());
    EXPECT_EQ(m_folder.state(), SyncFolder::State::Available);
}

TEST_F(SyncFolderTest, AFileIsCurrentOnlyOnceItStopsGrowing)
{
    chooseExisting();
    auto items = std::make_shared<SyncFolderItems>(m_folder);
    const QString file = recordings() + "/talk.m4a";
    auto stateOf = [&](const QString &path) { return *test::runTask(items->itemState(path)); };

    EXPECT_FALSE(stateOf(m_dir.path() + "/elsewhere.m4a").isCloudItem);
    EXPECT_EQ(stateOf(file).downloadStatus, CloudItemDownloads::DownloadStatus::NotDownloaded);

    writeAt(file, "first part", clock().nowDateTime());
    EXPECT_TRUE(stateOf(file).isCloudItem);
    EXPECT_EQ(stateOf(file).downloadStatus, CloudItemDownloads::DownloadStatus::Downloaded);
    clock().advance(FileSettling::quietPeriod - 1s);
    EXPECT_EQ(stateOf(file).downloadStatus, CloudItemDownloads::DownloadStatus::Downloaded);
    clock().advance(1s);
    EXPECT_EQ(stateOf(file).downloadStatus, CloudItemDownloads::DownloadStatus::Current);

    // It grows again: not current until it rests.
    writeAt(file, " and more", clock().nowDateTime());
    EXPECT_EQ(stateOf(file).downloadStatus, CloudItemDownloads::DownloadStatus::Downloaded);
    // Nothing can be asked of a plain folder's sync client; asking is no failure.
    test::runTask(items->startDownloading(file));

    // A link there is no recording to play, whatever it leads to.
    const QString linked = recordings() + "/linked.m4a";
    writeAt(m_dir.path() + "/private.m4a", "private", clock().nowDateTime().addSecs(-60));
    ASSERT_TRUE(QFile::link(m_dir.path() + "/private.m4a", linked));
    EXPECT_EQ(stateOf(linked).downloadStatus, CloudItemDownloads::DownloadStatus::NotDownloaded);

    // Nor is a file reached through a link swapped in for the folder itself.
    const QString elsewhere = m_dir.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    writeAt(elsewhere + "/talk.m4a", "private", clock().nowDateTime().addSecs(-60));
    ASSERT_TRUE(QDir().rename(recordings(), recordings() + " moved"));
    ASSERT_TRUE(QFile::link(elsewhere, recordings()));
    EXPECT_EQ(stateOf(file).downloadStatus, CloudItemDownloads::DownloadStatus::NotDownloaded);
}

TEST_F(SyncFolderTest, ABurstOfChangesIsOneReportOfTheAudioFiles)
{
    chooseExisting();
    SyncFolderWatcher watcher(m_folder);
    QSignalSpy updated(&watcher, &SyncFolderWatcher::updated);
    watcher.start();
    EXPECT_TRUE(watcher.isWatching());
    clock().advance(SyncFolderWatcher::debounceInterval);
    ASSERT_TRUE(test::processEventsUntil([&] { return updated.count() == 1; }));
    EXPECT_TRUE(updated.at(0).at(0).toStringList().isEmpty());

    for (const char *name : {"a.m4a", "b.mp3", "c.wav", "d.M4A", "notes.txt", "e.m4a"})
        writeFile(recordings() + "/" + name, "audio");
    // Links under audio names are not the folder's files, whatever they point at.
    writeFile(m_dir.path() + "/private.txt", "a secret");
    ASSERT_TRUE(QFile::link(m_dir.path() + "/private.txt", recordings() + "/f.m4a"));
    ASSERT_TRUE(QFile::link(m_dir.path() + "/nothing", recordings() + "/g.m4a"));
    // The file system's events arrive; they wait for the debounce.
    test::processEventsUntil([] { return false; }, 20);
    EXPECT_EQ(updated.count(), 1);
    clock().advance(SyncFolderWatcher::debounceInterval);
    ASSERT_TRUE(test::processEventsUntil([&] { return updated.count() == 2; }));
    test::processEventsUntil([] { return false; }, 20);
    EXPECT_EQ(updated.count(), 2);
    EXPECT_EQ(updated.at(1).at(0).toStringList(), (QStringList{"a.m4a", "b.mp3", "c.wav", "e.m4a"}));

    // Without any change, a look again on request.
    watcher.lookAgainIn(5s);
    clock().advance(5s + SyncFolderWatcher::debounceInterval);
    EXPECT_TRUE(test::processEventsUntil([&] { return updated.count() == 3; }));
}

// A recordings folder moved away and made anew (by the user, a sync
// client) is a new folder: it is watched in the old one's place, and the
// one moved away is none of the sync folder's any more.
TEST_F(SyncFolderTest, AReplacedRecordingsFolderIsWatchedInItsPlace)
{
    chooseExisting();
    SyncFolderWatcher watcher(m_folder);
    QSignalSpy updated(&watcher, &SyncFolderWatcher::updated);
    watcher.start();
    clock().advance(SyncFolderWatcher::debounceInterval);
    ASSERT_TRUE(test::processEventsUntil([&] { return updated.count() > 0; }));
    // Lets the file system's events arrive, then the wait for more pass.
    auto afterEvents = [&] {
        test::processEventsUntil([] { return false; }, 20);
        clock().advance(SyncFolderWatcher::debounceInterval);
    };

    const QString movedAway = chosen() + "/Documents/Old Recordings";
    ASSERT_TRUE(QDir().rename(recordings(), movedAway));
    ASSERT_TRUE(QDir().mkdir(recordings()));
    afterEvents();
    test::processEventsUntil([&] { return updated.count() > 1; }, 100);
    ASSERT_EQ(m_folder.state(), SyncFolder::State::Available);
    updated.clear();

    writeFile(recordings() + "/new.m4a", "arrived");
    afterEvents();
    ASSERT_TRUE(test::processEventsUntil([&] { return updated.count() > 0; }, 100));
    EXPECT_EQ(updated.first().first().toStringList(), QStringList{"new.m4a"});

    updated.clear();
    writeFile(movedAway + "/old.m4a", "elsewhere");
    afterEvents();
    test::processEventsUntil([] { return false; }, 20);
    EXPECT_EQ(updated.count(), 0);
}

TEST_F(SyncFolderTest, AWatchedFolderThatGoesAwayIsReportedUnavailable)
{
    chooseExisting();
    SyncFolderWatcher watcher(m_folder);
    watcher.start();
    clock().advance(SyncFolderWatcher::debounceInterval);
    ASSERT_TRUE(QDir(chosen()).removeRecursively());
    test::processEventsUntil([] { return false; }, 20);
    clock().advance(SyncFolderWatcher::debounceInterval);
    EXPECT_TRUE(test::processEventsUntil([&] { return m_folder.state() == SyncFolder::State::Unavailable; }));
    EXPECT_FALSE(watcher.isWatching());
}
