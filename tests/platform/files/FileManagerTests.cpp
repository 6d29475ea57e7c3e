/*
 * Runs the file operations on real files in a temporary folder that each test gets anew. Some
 * calls take full paths; others take an opened folder and a plain name in it, and these are tried
 * with links, FIFOs and folders standing where a regular file is wanted. Refusals arrive as
 * AppError, in places with an errno value as code, or as an empty result where the call only
 * looks. The tests also look at the disk after refused copies and moves, so a leftover target or a
 * replaced file shows up.
 */
#include "platform/files/FileManager.h"
#include "platform/files/HeldFile.h"
#include "platform/files/OpenFolder.h"
#include "platform/system/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace quorvel;

class FileManagerTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Replaces what the file held, since WriteOnly alone truncates. It also follows a link at that
    // name, which matters to tests that put links in the folder. A failed open ends only this
    // helper, not the test that called it.
    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Gives a marker text when the file can't be opened, so a comparison tells a missing file from
    // an empty one.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Deleted with its content when the fixture goes, which happens after each test; names can
    // therefore repeat between tests.
    QTemporaryDir m_folder;
};

TEST_F(FileManagerTest, CopyMakesANewFileAndCanTakeOnlyTheCompletePart)
{
    write("a.m4a", "0123456789");

    FileManager::copyFile(path("a.m4a"), path("whole.m4a"));
    // The last argument limits the copy to the first 4 of the 10 bytes, hence "0123" below.
    FileManager::copyFile(path("a.m4a"), path("part.m4a"), 4);

    EXPECT_EQ(read("whole.m4a"), "0123456789");
    EXPECT_EQ(read("part.m4a"), "0123");
    EXPECT_EQ(read("a.m4a"), "0123456789");
}

// A file the user picks is copied through their link, but only a regular
// file is: a FIFO (through a link too) is refused at once, never waited on,
// and a device or folder is said to be no regular file. A stop set before
// or during the copy ends it with nothing left.
TEST_F(FileManagerTest, ACopyTakesOnlyARegularFileNeverWaitingAndStopsWhenAsked)
{
    write("talk.m4a", "audio");
    ASSERT_TRUE(QFile::link(path("talk.m4a"), path("linked.m4a")));
    FileManager::copyFile(path("linked.m4a"), path("copy.m4a"));
    EXPECT_EQ(read("copy.m4a"), "audio");

    // Nobody ever writes to this FIFO. A plain blocking open for reading would wait for a writer,
    // and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("pipe"), path("pipe-link.m4a")));
    QDir(m_folder.path()).mkdir("folder");
    for (const QString &source : {path("pipe"), path("pipe-link.m4a"), QStringLiteral("/dev/null"), path("folder")}) {
        try {
            FileManager::copyFile(source, path("refused.m4a"));
            // Records the failure and lets the loop go on, so the remaining sources are still
            // tried.
            ADD_FAILURE() << "copied " << source.toStdString();
        } catch (const AppError &error) {
            EXPECT_EQ(error.code(), EINVAL);
            EXPECT_TRUE(error.description().contains("not a regular file")) << error.description().toStdString();
            // The description has to give the reason in its own words, without the system's
            // general text for EINVAL.
            EXPECT_FALSE(error.description().contains(strerror(EINVAL))) << error.description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path("refused.m4a"))) << source.toStdString();
    }

    // Set before the call, so the copy meets the stop at its first look at the flag, and ECANCELED
    // tells this ending apart from a real failure.
    const std::atomic_bool stop(true);
    try {
        FileManager::copyFile(path("talk.m4a"), path("stopped.m4a"), -1, &stop);
        ADD_FAILURE() << "copied though stopped";
    } catch (const AppError &error) {
        EXPECT_EQ(error.code(), ECANCELED);
    }
    EXPECT_FALSE(QFile::exists(path("stopped.m4a")));
}

TEST_F(FileManagerTest, CopyAndMoveNeverReplaceAnExistingFile)
{
    // The two contents differ, so a replaced target or a changed source can be seen at the end.
    write("source.m4a", "new");
    write("taken.m4a", "old");

    try {
        FileManager::moveFile(path("source.m4a"), path("taken.m4a"));
        ADD_FAILURE() << "move replaced a file";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), "FileManager");
        EXPECT_EQ(error.code(), EEXIST);
        EXPECT_TRUE(error.description().contains("taken.m4a")) << error.description().toStdString();
    }
    EXPECT_THROW(FileManager::copyFile(path("source.m4a"), path("taken.m4a")), AppError);

    EXPECT_EQ(read("taken.m4a"), "old");
    EXPECT_EQ(read("source.m4a"), "new");
}

TEST_F(FileManagerTest, MoveRenamesAndFailuresLeaveNoPartialTarget)
{
    write("recording.m4a", "audio");
    FileManager::moveFile(path("recording.m4a"), path("moved.m4a"));
    EXPECT_FALSE(QFile::exists(path("recording.m4a")));
    EXPECT_EQ(read("moved.m4a"), "audio");

    // The move above has already taken the source away, so this one fails for want of a source.
    EXPECT_THROW(FileManager::moveFile(path("recording.m4a"), path("again.m4a")), AppError);
    EXPECT_THROW(FileManager::copyFile(path("missing.m4a"), path("copy.m4a")), AppError);
    EXPECT_FALSE(QFile::exists(path("again.m4a")));
    EXPECT_FALSE(QFile::exists(path("copy.m4a")));
}

TEST_F(FileManagerTest, MoveWorksAcrossFileSystems)
{
    // On Linux /dev/shm is a memory file system, usually not the one holding the test folder. A
    // rename can't cross file systems, so the move has to copy the content and then remove the
    // source.
    QTemporaryDir memory(QStringLiteral("/dev/shm/quorvel-files-XXXXXX"));
    if (!memory.isValid())
        GTEST_SKIP() << "no /dev/shm here";
    write("recording.m4a", "audio");

    FileManager::moveFile(path("recording.m4a"), memory.filePath("recording.m4a"));

    EXPECT_FALSE(QFile::exists(path("recording.m4a")));
    QFile moved(memory.filePath("recording.m4a"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "audio");
}

TEST_F(FileManagerTest, ListingWithAndWithoutHiddenFiles)
{
    // Written in the order b, a so that the sorted lists below can't come merely from the order of
    // creation.
    write("b.m4a", "");
    write("a.m4a", "");
    write(".checkpoint_a.m4a", "");
    QDir(m_folder.path()).mkdir("folder");

    EXPECT_EQ(FileManager::listDirectory(m_folder.path(), FileManager::HiddenFiles::Include),
              QStringList({".checkpoint_a.m4a", "a.m4a", "b.m4a", "folder"}));
    EXPECT_EQ(FileManager::listDirectory(m_folder.path(), FileManager::HiddenFiles::Skip),
              QStringList({"a.m4a", "b.m4a", "folder"}));
    EXPECT_THROW(FileManager::listDirectory(path("missing"), FileManager::HiddenFiles::Include), AppError);
}

TEST_F(FileManagerTest, CreationDateOfAFileAndOfNothing)
{
    // The two seconds allowed on each side cover file times that are coarser than the clock read
    // here.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    write("new.m4a", "x");

    const auto created = FileManager::creationDate(path("new.m4a"));
    ASSERT_TRUE(created.has_value());
    EXPECT_GE(*created, before);
    EXPECT_LE(*created, QDateTime::currentDateTimeUtc().addSecs(2));
    EXPECT_FALSE(FileManager::creationDate(path("missing.m4a")).has_value());
}

// The copy for a sync folder, which others write into: only a regular
// file is read, never through a link and never blocking on a FIFO; the new
// file is never made through a link, is private and keeps the times.
TEST_F(FileManagerTest, ASyncFolderCopyTakesOnlyARegularFileAndKeepsItsTimes)
{
    const OpenFolder folder = OpenFolder::open(m_folder.path());
    // Source and target lie in the same opened folder, and both are given as plain names in it.
    auto copy = [&](const char *source, const char *target) {
        FileManager::copyRegularFilePrivately(folder, source, folder, target, FileManager::Flush::Now);
    };
    write("secret.key", "PRIVATE KEY");
    QDir(m_folder.path()).mkdir("folder");
    ASSERT_TRUE(QFile::link(path("secret.key"), path("link.m4a")));
    ASSERT_TRUE(QFile::link(path("folder"), path("folder-link.m4a")));
    ASSERT_TRUE(QFile::link(path("missing"), path("dangling.m4a")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.m4a")).constData(), 0600), 0);
    // Each kind of entry has to be refused by the copy and by all three ways of reading: the
    // details, the hash and the opening. A link counts as refused even when it leads to a regular
    // file, as link.m4a does.
    for (const char *source : {"link.m4a", "folder-link.m4a", "dangling.m4a", "fifo.m4a", "folder"}) {
        EXPECT_THROW(copy(source, "copy.m4a"), AppError) << source;
        EXPECT_FALSE(FileManager::entryExists(folder, "copy.m4a")) << source;
        EXPECT_FALSE(FileManager::regularFile(folder, source).has_value()) << source;
        EXPECT_FALSE(FileManager::regularFileHash(folder, source).has_value()) << source;
        EXPECT_EQ(FileManager::openRegularFile(folder, source), nullptr) << source;
    }

    write("talk.m4a", "audio");
    // Two days back, so that a copy stamped with the present time can't match by chance.
    const QDateTime recorded = QDateTime::currentDateTimeUtc().addDays(-2);
    QFile original(path("talk.m4a"));
    ASSERT_TRUE(original.open(QIODevice::ReadWrite));
    ASSERT_TRUE(original.setFileTime(recorded, QFileDevice::FileModificationTime));
    original.close();
    // A target name that is a link is taken: nothing is written where it leads.
    EXPECT_THROW(copy("talk.m4a", "dangling.m4a"), AppError);
    EXPECT_FALSE(QFile::exists(path("missing")));

    copy("talk.m4a", "copy.m4a");
    EXPECT_EQ(read("copy.m4a"), "audio");
    // Qt reports the rights of the owner and of the current user separately; for a file of one's
    // own with mode 0600 both pairs are set, and nothing for group or others.
    EXPECT_EQ(QFile::permissions(path("copy.m4a")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(FileManager::regularFile(folder, "copy.m4a")->modified, recorded);
    EXPECT_EQ(FileManager::regularFile(folder, "copy.m4a")->size, 5);
    // The copy is dated by its original, not by the moment it was made.
    EXPECT_EQ(FileManager::creationDate(path("copy.m4a")), recorded);
    EXPECT_EQ(FileManager::regularFileHash(folder, "copy.m4a"), FileManager::regularFileHash(folder, "talk.m4a"));
}

// A file checked in a folder others write into is read later by path
// (FFmpeg, an upload): what that path reads is the file that was checked,
// whatever its name has become meanwhile, and nothing once it is let go.
TEST_F(FileManagerTest, AHeldFileIsWhatItsPathReadsUntilItIsLetGo)
{
    const OpenFolder folder = OpenFolder::open(m_folder.path());
    write("private.key", "PRIVATE KEY");
    // What becomes of the name after the file was opened: a link to something private, a different
    // regular file, or nothing.
    enum class Swap { LinkToAPrivateFile, AnotherFile, Removed };
    for (const Swap swap : {Swap::LinkToAPrivateFile, Swap::AnotherFile, Swap::Removed}) {
        SCOPED_TRACE(int(swap));
        write("copy.m4a", "the checked copy");
        std::shared_ptr<const HeldFile> held = FileManager::openRegularFile(folder, "copy.m4a");
        ASSERT_NE(held, nullptr);
        // Only the name goes here. On Unix the content lives on as long as another link or an open
        // descriptor keeps it.
        ASSERT_TRUE(QFile::remove(path("copy.m4a")));
        if (swap == Swap::LinkToAPrivateFile)
            ASSERT_TRUE(QFile::link(path("private.key"), path("copy.m4a")));
        else if (swap == Swap::AnotherFile)
            write("copy.m4a", "another file");

        // Its own name, so a reader that goes by the name's ending still can.
        EXPECT_EQ(QFileInfo(held->path()).fileName(), "copy.m4a");
        EXPECT_EQ(held->name(), "copy.m4a");
        QFile reader(held->path());
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        EXPECT_EQ(reader.readAll(), "the checked copy");
        reader.close();

        // Copied first, because the object that gives the path is gone after the reset.
        const QString heldPath = held->path();
        // Drops the test's only reference, which must end the path at once and not at some later
        // cleanup.
        held.reset();
        EXPECT_FALSE(FileManager::entryExists(heldPath));
        // The folder the path lay in has to go too, or each held file would leave an empty one
        // behind.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(heldPath).path()));
        // Clears the name for the next round. Without this the link from the first round would
        // remain, and write() would follow it and overwrite private.key. In the last round there
        // is nothing to remove, and the result is ignored.
        QFile::remove(path("copy.m4a"));
    }
    EXPECT_EQ(read("private.key"), "PRIVATE KEY");
}

TEST_F(FileManagerTest, AnEmptyFileIsMadeOnlyWhereNothingIs)
{
    const OpenFolder folder = OpenFolder::open(m_folder.path());
    write("notes.txt", "my notes");
    ASSERT_TRUE(QFile::link(path("notes.txt"), path("link.deleted")));
    ASSERT_TRUE(QFile::link(path("missing.txt"), path("dangling.deleted")));
    QDir(m_folder.path()).mkdir("folder.deleted");

    // A dangling link counts as taken too: creating through it would make missing.txt, which is
    // checked below.
    for (const char *taken : {"link.deleted", "dangling.deleted", "folder.deleted"})
        EXPECT_FALSE(FileManager::createEmptyFile(folder, taken)) << taken;
    EXPECT_EQ(read("notes.txt"), "my notes");
    EXPECT_FALSE(QFile::exists(path("missing.txt")));

    EXPECT_TRUE(FileManager::createEmptyFile(folder, "new.deleted"));
    EXPECT_EQ(FileManager::regularFile(folder, "new.deleted")->size, 0);
    // The file made two lines above now holds the name, so a second call reports false instead of
    // emptying or reusing it.
    EXPECT_FALSE(FileManager::createEmptyFile(folder, "new.deleted"));
    // Only a name directly in the folder: a path could lead anywhere.
    QDir(m_folder.path()).mkdir("other");
    // A taken name is an ordinary answer, false; a name with a slash in it is a wrong call and
    // throws, although the folder "other" exists.
    EXPECT_THROW(FileManager::createEmptyFile(folder, "other/x.deleted"), AppError);
    EXPECT_FALSE(QFile::exists(path("other/x.deleted")));
}

TEST(FileManagerNameTest, OnlyANameDirectlyInsideAFolderIsPlain)
{
    // Dots are refused only as the whole name "." or "..": a leading dot or two dots within a name
    // are fine.
    for (const char *plain : {"1700000000.m4a", ".checkpoint_1.m4a", "a b..c"})
        EXPECT_TRUE(FileManager::isPlainFileName(QString::fromUtf8(plain))) << plain;
    // The last entry is joined from parts because a C string literal would end at the null
    // character. System calls end there as well and would see only "a".
    for (const QString &unsafe : {QString(), QString("."), QString(".."), QString("../x.m4a"), QString("a/b"),
                                  QString("/etc/passwd"), QString("a") + QChar(0) + QString("b")})
        EXPECT_FALSE(FileManager::isPlainFileName(unsafe)) << unsafe.toStdString();
}
