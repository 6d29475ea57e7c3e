/*
 * Checks which chunk folders each of ChunkFolder's clean-up calls deletes and which it leaves. The
 * fixture makes real folders through ChunkFolder::create(), then rewrites the OWNER file or the
 * folder's time so that it looks left by another process or long ago. Each test then makes one
 * clean-up call and looks at the disk. Folders expected to stay are removed by hand at the end.
 */
#include "support/TestEnvironment.h"
#include "transcription/ChunkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// The id of a process that has ended: what a killed run's folder names.
qint64 endedProcessId()
{
    const pid_t child = ::fork();
    // _exit() ends the child without running the exit handlers and destructors it copied from the
    // test process.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Waiting reaps the child. Until then the ended process would still hold its entry, and its id
    // could look alive.
    return child;
}

class ChunkFolderTest : public test::TestEnvironment
{
protected:
    // A folder as a run leaves it, with a chunk in it; `owner` replaces the
    // owner this process wrote (none: an owner file that is missing).
    QString leftFolder(const QString &audioFileName, std::optional<qint64> owner, bool old)
    {
        // create() records this process as owner, so a folder for the own process id needs no
        // rewriting below.
        const QString folder = ChunkFolder::create(audioFileName);
        QFile chunk(ChunkFolder::chunkFile(folder));
        EXPECT_TRUE(chunk.open(QIODevice::WriteOnly));
        chunk.write(QByteArray(4096, 'a'));
        chunk.close();
        const QString ownerFile = QDir(folder).filePath(QStringLiteral("OWNER"));
        if (!owner) {
            QFile::remove(ownerFile);
        } else if (*owner != QCoreApplication::applicationPid()) {
            QFile file(ownerFile);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The owner's process id stands on the first line and the recording's file name after
            // it, which is what removeOfRecording() has to match.
            file.write(QByteArray::number(*owner) + '\n' + audioFileName.toUtf8());
        }
        // Must come last: adding or removing a file in the folder sets its modification time to
        // now again.
        if (old) {
            const timeval hourAgo{::time(nullptr) - 3600, 0};
            const timeval times[2] = {hourAgo, hourAgo};
            EXPECT_EQ(::utimes(QFile::encodeName(folder).constData(), times), 0);
        }
        return folder;
    }
};

TEST_F(ChunkFolderTest, AtStartOnlyTheFoldersNoRunningProcessOwnsAreRemoved)
{
    // Age decides only where the owner is missing: the killed run's folder is new and goes, the
    // running ones are an hour old and stay. Process 1 stands for another live process, since it
    // runs as long as the system does.
    const struct
    {
        const char *name;
        std::optional<qint64> owner;
        bool old;
        bool removed;
    } cases[] = {
        {"a killed run's", endedProcessId(), false, true},
        {"a run under way in this process", QCoreApplication::applicationPid(), true, false},
        {"a run under way in another process", qint64(1), true, false},
        {"an earlier version's, an hour old", std::nullopt, true, true},
        {"one whose owner is still being written", std::nullopt, false, false},
    };
    QStringList folders;
    for (const auto &testCase : cases)
        folders.append(leftFolder(QStringLiteral("lecture.m4a"), testCase.owner, testCase.old));

    ChunkFolder::removeLeftovers();

    // The folders were appended in the order of the cases, so one index serves both lists.
    for (qsizetype index = 0; index < folders.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(!QDir(folders[index]).exists(), cases[index].removed);
    }
    // Also called for folders that are already gone.
    for (const QString &folder : folders)
        ChunkFolder::remove(folder);
}

TEST_F(ChunkFolderTest, ADeletedRecordingTakesTheFoldersOfItsRunsWithIt)
{
    const QString killed = leftFolder(QStringLiteral("lecture.m4a"), endedProcessId(), false);
    const QString running = leftFolder(QStringLiteral("lecture.m4a"), QCoreApplication::applicationPid(), false);
    const QString other = leftFolder(QStringLiteral("meeting.m4a"), endedProcessId(), false);

    // The recording's name decides here, not the owner: even the folder of this live process goes.
    ChunkFolder::removeOfRecording(QStringLiteral("lecture.m4a"));

    EXPECT_FALSE(QDir(killed).exists());
    EXPECT_FALSE(QDir(running).exists());
    EXPECT_TRUE(QDir(other).exists()) << "another recording's stays";
    ChunkFolder::remove(other);
}

TEST_F(ChunkFolderTest, AtExitTheFoldersOfThisProcessGo)
{
    const QString own = leftFolder(QStringLiteral("lecture.m4a"), QCoreApplication::applicationPid(), false);
    const QString others = leftFolder(QStringLiteral("lecture.m4a"), qint64(1), false);

    // Both folders belong to the same recording, so the owner alone tells them apart.
    ChunkFolder::removeOwn();

    EXPECT_FALSE(QDir(own).exists());
    EXPECT_TRUE(QDir(others).exists());
    ChunkFolder::remove(others);
}

} // namespace
