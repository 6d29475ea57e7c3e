// Two computers sharing one sync folder, tried as a new user would: two data
// folders on this machine stand for the two computers, one after the other,
// with one folder between them that a sync app would keep the same. The
// folder is chosen in Settings > Account on each; recordings are made and
// deleted through the recordings store; the delays run on a manual clock.

#include "app/settings/SyncFolderSettingsModel.h"
#include "app/shell/AppServices.h"

#include "fakes/ScriptedAudioRecorder.h"
#include "platform/clouddrive/FileSettling.h"
#include "platform/clouddrive/SyncFolderWatcher.h"
#include "platform/system/Environment.h"
#include "platform/system/ManualClock.h"
#include "services/RecordingManager.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

class SyncFolderJourneyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock->setNow(std::chrono::system_clock::now());
        QDir().mkpath(syncFolder());
    }

    void TearDown() override { leave(); }

    QString syncFolder() const { return m_root.filePath("Shared"); }
    QString mirrorFolder() const { return syncFolder() + "/Documents/Recordings"; }

    // Starts the application of computer `name` (its own data folder).
    AppServices &become(const QString &name)
    {
        leave();
        const QString data = m_root.filePath(name + "/data");
        QDir().mkpath(data + "/Documents");
        auto preferences = std::make_shared<Preferences>(m_root.filePath(name + "/preferences.ini"));
        Environment::install(
            std::make_shared<Environment>(AppInfo(), Paths(data, data + "/Documents"), m_clock, preferences));
        m_services = std::make_unique<AppServices>(test::ScriptedAudioRecorder::factory(m_script));
        return *m_services;
    }

    // Quits the running application.
    void leave()
    {
        if (!m_services)
            return;
        test::processEventsUntil([] { return false; }, 5);
        m_services.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Settings > Account > Sync folder > "Choose…" on the running computer.
    void chooseSyncFolder()
    {
        SyncFolderSettingsModel settings;
        settings.setServices(m_services.get());
        test::runTask(settings.useFolder(syncFolder()));
        EXPECT_EQ(settings.stateText(), "Syncing");
    }

    RecordingManager &recordings() { return m_services->recordings(); }

    QStringList listedFiles()
    {
        QStringList names;
        for (const RecordingSource &item : recordings().recordingSources())
            names.append(item.recordingInfo().fileName);
        names.sort();
        return names;
    }

    // Lets the clock and the file system's events run for `span`.
    void letTimePass(std::chrono::milliseconds span)
    {
        for (auto passed = 0ms; passed < span; passed += 250ms) {
            test::processEventsUntil([] { return false; }, 3);
            m_clock->advance(250ms);
        }
        test::processEventsUntil([] { return false; }, 10);
    }

    QTemporaryDir m_root;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<test::RecorderScript> m_script = std::make_shared<test::RecorderScript>();
    std::unique_ptr<AppServices> m_services;
};

TEST_F(SyncFolderJourneyTest, TwoComputersShareTheirRecordingsThroughTheSyncFolder)
{
    // Computer A: a recording made there goes into the sync folder after saving.
    become("A");
    chooseSyncFolder();
    recordings().startRecording();
    m_clock->advance(5s);
    recordings().stopRecording();
    ASSERT_TRUE(test::processEventsUntil([&] { return recordings().recordings().size() == 1; }));
    const QString madeOnA = recordings().recordings().first().fileName;
    ASSERT_TRUE(test::processEventsUntil([&] { return QFile::exists(mirrorFolder() + "/" + madeOnA); }));

    // Computer B lists it after its first scan.
    become("B");
    chooseSyncFolder();
    EXPECT_EQ(listedFiles(), QStringList{madeOnA});
    EXPECT_TRUE(QFile::exists(recordings().recordingsFolder() + "/" + madeOnA));

    // A file written slowly into the folder is listed once complete, not before.
    const QString whole = m_root.filePath("lecture.m4a");
    test::writeSineWav(whole, 8000, 1, 2.0, 330);
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    {
        QFile arriving(mirrorFolder() + "/lecture.m4a");
        ASSERT_TRUE(arriving.open(QIODevice::WriteOnly));
        arriving.write(bytes.left(bytes.size() / 2));
        arriving.flush();
        arriving.setFileTime(m_clock->nowDateTime(), QFileDevice::FileModificationTime);
        letTimePass(SyncFolderWatcher::debounceInterval + 1s);
        EXPECT_EQ(listedFiles(), QStringList{madeOnA});
        arriving.write(bytes.mid(bytes.size() / 2));
        arriving.flush();
        arriving.setFileTime(m_clock->nowDateTime(), QFileDevice::FileModificationTime);
    }
    letTimePass(1s);
    EXPECT_EQ(listedFiles(), QStringList{madeOnA});
    letTimePass(FileSettling::quietPeriod + 2s);
    EXPECT_TRUE(test::processEventsUntil([&] {
        return listedFiles() == QStringList{madeOnA, "lecture.m4a"};
    })) << listedFiles().join(", ").toStdString();

    // Deleting on B removes both of B's copies, and neither comes back.
    const RecordingSource made =
        *std::find_if(recordings().recordingSources().cbegin(), recordings().recordingSources().cend(),
                      [&](const RecordingSource &item) { return item.recordingInfo().fileName == madeOnA; });
    test::runTask(recordings().deleteRecording(made));
    EXPECT_FALSE(QFile::exists(recordings().recordingsFolder() + "/" + madeOnA));
    EXPECT_FALSE(QFile::exists(mirrorFolder() + "/" + madeOnA));
    test::runTask(recordings().refreshRecordings(false, true));
    EXPECT_EQ(listedFiles(), QStringList{"lecture.m4a"});

    // A starts again: it keeps its own copy but never puts it back.
    become("A");
    test::runTask(recordings().setupSyncFolder());
    EXPECT_TRUE(listedFiles().contains(madeOnA));
    EXPECT_TRUE(listedFiles().contains("lecture.m4a"));
    EXPECT_FALSE(QFile::exists(mirrorFolder() + "/" + madeOnA));

    // The folder goes away mid-use: A's recordings stay, the state says why.
    ASSERT_TRUE(QDir(syncFolder()).removeRecursively());
    test::runTask(recordings().refreshRecordings(false, true));
    EXPECT_TRUE(listedFiles().contains(madeOnA));
    SyncFolderSettingsModel settings;
    settings.setServices(m_services.get());
    EXPECT_EQ(settings.stateText(), "Unavailable");
    EXPECT_TRUE(settings.problemText().contains(syncFolder()));

    // B, once more: the deleted recording is still gone.
    QDir().mkpath(syncFolder());
    become("B");
    test::runTask(recordings().setupSyncFolder());
    EXPECT_FALSE(listedFiles().contains(madeOnA));
}
