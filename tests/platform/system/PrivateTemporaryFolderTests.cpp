// Short-lived files stay private: a 0700 folder of the process inside the
// data folder, 0600 files, gone when removed, at exit, or at the next start
// after a crash, and a wrong path never takes anything else with it.

#include "platform/system/PrivateTemporaryFolder.h"
#include "support/FileModes.h"
#include "support/ScopedUmask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// The id of a process that has ended.
pid_t endedProcess()
{
    // The child leaves through _exit, which skips the exit handlers it inherited from the test
    // process. The parent then waits for it, because an ended child that nobody has waited for
    // still holds its process id and would look alive.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

class PrivateTemporaryFolderTest : public test::TestEnvironment
{
};

TEST_F(PrivateTemporaryFolderTest, FilesArePrivateFromTheFirstByteInsideTheDataFolder)
{
    // With a umask of 0 nothing is masked out, so the modes expected below can come only from what
    // the code itself asks for.
    test::ScopedUmask open(0);
    const QString folder = PrivateTemporaryFolder::location();
    EXPECT_TRUE(folder.startsWith(dataFolder() + "/tmp/")) << folder.toStdString();
    EXPECT_FALSE(folder.startsWith(QDir::tempPath() + "/quorvel"));

    // Both calls use one name: each file gets a folder of its own, which keeps the paths apart
    // while the file name stays as asked.
    const QString first = PrivateTemporaryFolder::makeFile("Transcript.txt", folder);
    const QString second = PrivateTemporaryFolder::makeFile("Transcript.txt", folder);

    EXPECT_NE(first, second) << "two files of one name never share a path";
    for (const QString &file : {first, second}) {
        EXPECT_EQ(QFileInfo(file).fileName(), "Transcript.txt");
        EXPECT_EQ(test::modeOf(file), 0600);
        EXPECT_EQ(test::modeOf(QFileInfo(file).path()), 0700);
    }
    EXPECT_EQ(test::modeOf(folder), 0700);
    EXPECT_EQ(test::modeOf(dataFolder() + "/tmp"), 0700);
    EXPECT_EQ(test::modeOf(PrivateTemporaryFolder::makeFolder(folder)), 0700);

    // Takes the path of the file, yet removes the folder made around it too.
    PrivateTemporaryFolder::remove(first);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).path())) << "the file goes with its folder";
    EXPECT_TRUE(QFileInfo::exists(second));
    PrivateTemporaryFolder::removeAll();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "what is left goes at exit";
}

TEST_F(PrivateTemporaryFolderTest, RemovingAPathItDidNotMakeLeavesItAlone)
{
    const QString recordings = documentsFolder() + "/Recordings";
    ASSERT_TRUE(QDir().mkpath(recordings));
    QFile recording(recordings + "/talk.m4a");
    ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
    recording.close();

    PrivateTemporaryFolder::remove(recording.fileName());
    // Since remove takes a file's enclosing folder along, accepting this path or the one above
    // would cost everything beside it. The process's own folder is no file made by makeFile, so it
    // has to stay as well.
    PrivateTemporaryFolder::remove(PrivateTemporaryFolder::location());

    EXPECT_TRUE(recording.exists());
    EXPECT_TRUE(QFileInfo::exists(PrivateTemporaryFolder::location()));
}

TEST_F(PrivateTemporaryFolderTest, AStartRemovesOnlyWhatEndedProcessesLeft)
{
    const QString own = PrivateTemporaryFolder::location();
    // A process's folder is named after its id in decimal, and removeLeftovers goes by whether
    // that process still runs.
    const QString crashed = dataFolder() + "/tmp/" + QString::number(endedProcess());
    // The parent process is certain to be another one than this and to be running during the test.
    const QString running = dataFolder() + "/tmp/" + QString::number(::getppid());
    for (const QString &folder : {crashed, running})
        PrivateTemporaryFolder::makeFile("chunk.m4a", folder);

    PrivateTemporaryFolder::removeLeftovers();

    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_TRUE(QFileInfo::exists(running)) << "another running copy keeps its files";
    EXPECT_TRUE(QFileInfo::exists(own));
}
