/*
 * Exercises deleting, reading and writing objects in a storage folder on the real file system,
 * including paths and symbolic links that lead out of it. SetUp builds one object inside the root
 * and one file in a sibling folder, and the tests then check both the error code and what is left
 * on disk. Deletions go through deleteError, which turns a thrown AppError into a comparable code,
 * while reads and writes that should fail go through test::errorOf.
 */
#include "platform/storage/LocalObjectStorage.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "support/FileModes.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class LocalObjectStorageTest : public test::TestEnvironment
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the paths below are taken from the environment it
        // prepares.
        TestEnvironment::SetUp();
        root = LocalObjectStorage().rootFolder();
        // A sibling of the root, so one ".." from the root is enough to reach it; the refused
        // paths below depend on this layout.
        outside = dataFolder() + QStringLiteral("/outside");
        QDir().mkpath(root + QStringLiteral("/chat_media/room"));
        QDir().mkpath(outside);
        writeFile(root + QStringLiteral("/chat_media/room/photo.jpg"));
        writeFile(outside + QStringLiteral("/precious.txt"));
    }

    static void writeFile(const QString &path)
    {
        QFile file(path);
        // A failed ASSERT leaves only this helper, not the test that called it. The file is
        // closed, and its bytes flushed, when the QFile goes out of scope.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }

    // The error code of deleting `objectPath`, or 0 when it was deleted.
    static int deleteError(const QString &objectPath)
    {
        try {
            test::runTask(LocalObjectStorage().deleteObject(objectPath));
            return 0;
        } catch (const AppError &error) {
            // Codes are only meaningful within their domain, so an equal number from another
            // domain must not pass. Exceptions of other types are not caught here and fail the
            // test.
            EXPECT_EQ(error.domain(), errorDomain::objectStorage);
            return error.code();
        }
    }

    QString root;
    QString outside;
};

TEST_F(LocalObjectStorageTest, DeletesAnObjectByItsPath)
{
    EXPECT_EQ(root, dataFolder() + QStringLiteral("/storage"));
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/room/photo.jpg")), 0);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/chat_media/room/photo.jpg")));
    // The folder stays even though its last object is gone.
    EXPECT_TRUE(QDir(root + QStringLiteral("/chat_media/room")).exists());
}

TEST_F(LocalObjectStorageTest, MissingObjectsAndFoldersAreNotFound)
{
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/room/other.jpg")), ObjectStorage::ObjectNotFound);
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/nowhere/photo.jpg")), ObjectStorage::ObjectNotFound);
    // An existing folder is reported like a missing object, and must survive the attempt.
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/room")), ObjectStorage::ObjectNotFound);
    EXPECT_TRUE(QDir(root + QStringLiteral("/chat_media/room")).exists());
}

TEST_F(LocalObjectStorageTest, RefusesPathsThatLeaveTheStorageFolder)
{
    // Refusal depends on the spelling as well as the destination.
    // "chat_media/../../outside/precious.txt" climbs to the root, then above it, but the "./",
    // "//" and trailing slash forms name the photo inside the root and are still invalid.
    const char *paths[] = {
        "",
        "../outside/precious.txt",
        "chat_media/../../outside/precious.txt",
        "chat_media/./room/photo.jpg",
        "chat_media//room/photo.jpg",
        "chat_media/room/photo.jpg/",
        "/etc/passwd",
    };
    for (const char *path : paths)
        EXPECT_EQ(deleteError(QString::fromUtf8(path)), ObjectStorage::InvalidPath) << path;
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious.txt")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/chat_media/room/photo.jpg")));
}

TEST_F(LocalObjectStorageTest, RefusesSymbolicLinksOutOfTheFolder)
{
    // QFile::link takes the target first and the link's own path second. One link stands as a
    // parent folder, the other as the last part of a path.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/linked_folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"), root + QStringLiteral("/linked_file")));

    EXPECT_EQ(deleteError(QStringLiteral("linked_folder/precious.txt")), ObjectStorage::InvalidPath);
    EXPECT_EQ(deleteError(QStringLiteral("linked_file")), ObjectStorage::InvalidPath);
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious.txt")));
}

TEST_F(LocalObjectStorageTest, ReadsAndWritesNothingThroughSymbolicLinks)
{
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/linked_folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"), root + QStringLiteral("/linked_file")));
    LocalObjectStorage storage;

    // new.txt does not exist behind the link, yet reading it must give InvalidPath rather than
    // ObjectNotFound.
    for (const char *path : {"linked_folder/new.txt", "linked_folder/precious.txt", "linked_file"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(test::errorOf(storage.putObject(QString::fromUtf8(path), "forged")).code(),
                  ObjectStorage::InvalidPath);
        EXPECT_EQ(test::errorOf(storage.getObject(QString::fromUtf8(path))).code(), ObjectStorage::InvalidPath);
    }
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/new.txt")));
    QFile precious(outside + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    // Still the content from SetUp, so "forged" never got through either link.
    EXPECT_EQ(precious.readAll(), "bytes");
}

TEST_F(LocalObjectStorageTest, AStoredObjectIsTheOwnersAloneAndWhole)
{
    LocalObjectStorage storage;
    // SetUp creates only chat_media/room, so the write has to make c1/ann itself, with the
    // owner-only mode checked below.
    test::runTask(storage.putObject(QStringLiteral("chat_media/c1/ann/photo.jpg"), "new bytes"));
    EXPECT_EQ(test::modeOf(root + QStringLiteral("/chat_media/c1/ann/photo.jpg")), 0600);
    EXPECT_EQ(test::modeOf(root + QStringLiteral("/chat_media/c1/ann")), 0700);
    // Written beside its place, then renamed over it: nothing else is left.
    EXPECT_EQ(QDir(root + QStringLiteral("/chat_media/c1/ann"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"photo.jpg"});
}

TEST_F(LocalObjectStorageTest, AFolderIsNoObjectToReadOrReplace)
{
    LocalObjectStorage storage;
    EXPECT_EQ(test::errorOf(storage.getObject(QStringLiteral("chat_media/room"))).code(),
              ObjectStorage::ObjectNotFound);
    // Reading a folder counts as not found, but writing onto one is an UnknownError, as is writing
    // beneath photo.jpg, where a file stands in the place of a parent folder.
    EXPECT_EQ(test::errorOf(storage.putObject(QStringLiteral("chat_media/room"), "x")).code(),
              ObjectStorage::UnknownError);
    EXPECT_EQ(test::errorOf(storage.putObject(QStringLiteral("chat_media/room/photo.jpg/inner"), "x")).code(),
              ObjectStorage::UnknownError);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/chat_media/room/photo.jpg")));
}

} // namespace
