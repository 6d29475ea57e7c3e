// A file is written whole or not at all: on a full disk the old file stays
// byte for byte, nothing is left beside it, and the failure says why.

#include "platform/system/AppError.h"
#include "platform/system/WholeFileWriter.h"
#include "support/FileModes.h"
#include "support/FullDisk.h"
#include "support/ScopedUmask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace quorvel;

namespace {

using Access = WholeFileWriter::Access;

// 30 bytes repeated 40 times make 1200 bytes, so a truncated or partly overwritten file differs
// from it clearly.
const QByteArray oldBytes = QByteArray("%PDF-1.4 the report as it was\n").repeated(40);

} // namespace

TEST(WholeFileWriterTest, OnAFullDiskTheOldFileStaysAndTheFailureSaysWhy)
{
    test::FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    // The report has to be on the disk before fill() takes up the room, or there would be no old
    // file to keep.
    disk.put("report.pdf", oldBytes);
    disk.fill();
    const QString target = disk.path() + "/report.pdf";

    // Short enough to sit in a buffer until the end, and longer than the disk.
    for (const QByteArray &bytes : {QByteArray("%PDF-1.7 new"), QByteArray(512 * 1024, 'n')}) {
        // Two contents and two access modes make four failed writes on the same disk. Each must
        // leave the folder as it found it, because the next one starts from there and the same two
        // names are expected every time.
        for (Access access : {Access::ownerOnly, Access::likeTarget}) {
            try {
                WholeFileWriter::writeFile(target, bytes, access);
                ADD_FAILURE() << "a write onto a full disk reported success";
            } catch (const AppError &error) {
                EXPECT_EQ(error.code(), ENOSPC);
                EXPECT_EQ(error.domain(), "FileSystem");
                EXPECT_TRUE(error.description().contains("report.pdf")) << error.description().toStdString();
                EXPECT_TRUE(error.description().contains(qt_error_string(ENOSPC))) << error.description().toStdString();
            }
            EXPECT_EQ(test::bytesOf(target), oldBytes) << "the old file is kept byte for byte";
            EXPECT_EQ(test::namesIn(disk.path()), QStringList({"filler", "report.pdf"})) << "the new file is gone";
        }
    }
}

TEST(WholeFileWriterTest, AWriterLeftUncommittedLeavesTheTargetAsItWas)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("notes.txt");
    WholeFileWriter::writeFile(target, oldBytes, Access::likeTarget);
    {
        // The inner block ends the writer's life without a commit, so the checks after it see what
        // its destructor leaves behind.
        WholeFileWriter writer(target, Access::likeTarget);
        writer.write("half of the new text");
    }
    EXPECT_EQ(test::bytesOf(target), oldBytes);
    EXPECT_EQ(test::namesIn(folder.path()), QStringList({"notes.txt"}));
}

TEST(WholeFileWriterTest, AMissingFolderIsAClearError)
{
    QTemporaryDir folder;
    try {
        // The folder "gone" is never made, so the writer has to report ENOENT and may not create
        // the folder itself.
        WholeFileWriter::writeFile(folder.filePath("gone/notes.txt"), "text", Access::ownerOnly);
        ADD_FAILURE() << "a file was written into a missing folder";
    } catch (const AppError &error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_TRUE(error.description().startsWith("“notes.txt” could not be saved: "));
    }
}

TEST(WholeFileWriterTest, TheNewFileHasTheModeItsTargetNeeds)
{
    // With this mask a newly created file gets 0666 less 022, which is 0644. The group's write bit
    // in the shared file's 0664 would be masked out too, so that mode survives only if it is set
    // explicitly.
    test::ScopedUmask umask(022);
    QTemporaryDir folder;
    const QString secret = folder.filePath("providers.conf");
    const QString shared = folder.filePath("shared.txt");
    const QString saved = folder.filePath("saved.txt");
    const QString link = folder.filePath("link.txt");
    // The temporary QFile closes at the end of the statement and leaves an empty file for the
    // permissions and links that follow.
    ASSERT_TRUE(QFile(shared).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::setPermissions(
        shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile(secret).open(QIODevice::WriteOnly));
    // The old file starts as 0604, so keeping the mode of the replaced file would leave it
    // readable to others and fail the 0600 check.
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(QFile::link(shared, link));
    const QString privateLink = folder.filePath("session.json");
    // Both links lead to the shared file, so the only difference between the two writes through
    // them is the access mode.
    ASSERT_TRUE(QFile::link(shared, privateLink));

    WholeFileWriter::writeFile(secret, "key = value\n", Access::ownerOnly);
    WholeFileWriter::writeFile(privateLink, "token", Access::ownerOnly);
    WholeFileWriter::writeFile(shared, "one", Access::likeTarget);
    WholeFileWriter::writeFile(saved, "two", Access::likeTarget);
    // This write comes after "one" went to the shared file directly. Finding "three" there shows
    // that the link was followed, and the mode checked afterwards covers both replacements.
    WholeFileWriter::writeFile(link, "three", Access::likeTarget);

    EXPECT_EQ(test::modeOf(secret), 0600) << "owner-only whatever the old file's mode";
    EXPECT_EQ(test::modeOf(shared), 0664) << "the replaced file's mode";
    EXPECT_EQ(test::modeOf(saved), 0644) << "a new file's usual mode";
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "a link is followed, never replaced";
    EXPECT_EQ(test::bytesOf(shared), "three");
    EXPECT_FALSE(QFileInfo(privateLink).isSymLink()) << "a private file replaces a link, never writes through it";
    EXPECT_EQ(test::bytesOf(privateLink), "token");
    EXPECT_EQ(test::modeOf(privateLink), 0600);
    EXPECT_EQ(test::namesIn(folder.path()),
              QStringList({"link.txt", "providers.conf", "saved.txt", "session.json", "shared.txt"}));
}
