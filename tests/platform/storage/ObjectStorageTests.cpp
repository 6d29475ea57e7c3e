#include "platform/storage/ObjectStorage.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class ObjectStorageTest : public test::TestEnvironment
{
protected:
    void SetUp() override
    {
        TestEnvironment::SetUp();
        root = ObjectStorage().rootFolder();
        outside = dataFolder() + QStringLiteral("/outside");
        QDir().mkpath(root + QStringLiteral("/chat_media/room"));
        QDir().mkpath(outside);
        writeFile(root + QStringLiteral("/chat_media/room/photo.jpg"));
        writeFile(outside + QStringLiteral("/precious.txt"));
    }

    static void writeFile(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }

    // The error code of deleting `objectPath`, or 0 when it was deleted.
    static int deleteError(const QString &objectPath)
    {
        try {
            test::runTask(ObjectStorage().deleteObject(objectPath));
            return 0;
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), errorDomain::objectStorage);
            return error.code();
        }
    }

    QString root;
    QString outside;
};

TEST_F(ObjectStorageTest, DeletesAnObjectByItsPath)
{
    EXPECT_EQ(root, dataFolder() + QStringLiteral("/storage"));
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/room/photo.jpg")), 0);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/chat_media/room/photo.jpg")));
    EXPECT_TRUE(QDir(root + QStringLiteral("/chat_media/room")).exists());
}

TEST_F(ObjectStorageTest, MissingObjectsAndFoldersAreNotFound)
{
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/room/other.jpg")), ObjectStorage::ObjectNotFound);
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/nowhere/photo.jpg")), ObjectStorage::ObjectNotFound);
    EXPECT_EQ(deleteError(QStringLiteral("chat_media/room")), ObjectStorage::ObjectNotFound);
    EXPECT_TRUE(QDir(root + QStringLiteral("/chat_media/room")).exists());
}

TEST_F(ObjectStorageTest, RefusesPathsThatLeaveTheStorageFolder)
{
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

TEST_F(ObjectStorageTest, RefusesSymbolicLinksOutOfTheFolder)
{
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/linked_folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"), root + QStringLiteral("/linked_file")));

    EXPECT_EQ(deleteError(QStringLiteral("linked_folder/precious.txt")), ObjectStorage::InvalidPath);
    EXPECT_EQ(deleteError(QStringLiteral("linked_file")), ObjectStorage::InvalidPath);
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious.txt")));
}

} // namespace
