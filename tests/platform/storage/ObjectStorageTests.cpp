// What every object storage does, run once per backend: the files on this
// computer (/Local) and the shared server (/Server, skipped without the test
// server), the latter as a participant of the chat whose media it stores.

#include "platform/storage/LocalObjectStorage.h"
#include "platform/storage/ServerObjectStorage.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the same three tests against two ObjectStorage implementations, picked by the test
// parameter. SetUp puts the chosen one into `storage`, and the tests use it only through the base
// class, so whatever they expect has to hold for both. runTask drives the tasks that should
// succeed, while the errorCode overloads drive those that should fail and check the error's domain
// on the way. On the server the room must be stored before the first put, because access to media
// depends on who takes part in the chat.
enum class Backend { Local, Server };

// Room c1 of ann and bob, as the server's owner writes it.
void putRoomOnServer(TestServer &server)
{
    // Without this room the server would refuse ann's puts below chat_media/c1 with Unauthorized,
    // and the tests would fail for a reason that has nothing to do with storage.
    server.execute("SELECT quorvel.commit($1, $2)",
                   {R"([{"collection": "chatrooms", "id": "c1", "op": "replace",)"
                    R"( "data": {"participantIds": ["ann", "bob"]}}])",
                    R"({"$ts": [1, 0]})"});
}

class ObjectStorageTest : public TestEnvironment, public ::testing::WithParamInterface<Backend>
{
protected:
    void SetUp() override
    {
        TestEnvironment::SetUp();
        if (GetParam() == Backend::Local) {
            storage = std::make_unique<LocalObjectStorage>();
            return;
        }
        TestServer *server = TestServer::instance();
        // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body, so
        // `storage` is not used while it is still null.
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        // The server outlives a single test, so objects and rooms of an earlier one have to go
        // first; clearing after the next line would remove the room again.
        server->clear();
        putRoomOnServer(*server);
        // The storage asks this callback who is signed in. The answer has to match the uploader's
        // folder in `photo`, or the puts would be refused.
        storage = std::make_unique<ServerObjectStorage>(server->accountLogins(),
                                                        [] { return std::optional<QString>(QStringLiteral("ann")); });
    }

    // There are two overloads because put and delete give a Task<> while get gives a
    // Task<QByteArray>. A wrong domain is reported with EXPECT, so the code is still returned and
    // compared by the caller.
    int errorCode(QCoro::Task<> task)
    {
        const AppError error = errorOf(std::move(task));
        EXPECT_EQ(error.domain(), errorDomain::objectStorage);
        return error.code();
    }
    int errorCode(QCoro::Task<QByteArray> task)
    {
        const AppError error = errorOf(std::move(task));
        EXPECT_EQ(error.domain(), errorDomain::objectStorage);
        return error.code();
    }

    const QString photo = QStringLiteral("chat_media/c1/ann/o/photo.jpg");
    std::unique_ptr<ObjectStorage> storage;
};

TEST_P(ObjectStorageTest, PutGetAndDeleteRoundTrip)
{
    // Every byte value, a zero among them, comes back as it went.
    QByteArray bytes;
    // The counter is an int because a char cannot reach 256, and the loop would not end.
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    runTask(storage->putObject(photo, bytes));
    EXPECT_EQ(runTask(storage->getObject(photo)), bytes);

    runTask(storage->putObject(photo, "replaced"));
    EXPECT_EQ(runTask(storage->getObject(photo)), "replaced");
    // An empty object is still an object: reading it gives no bytes, not ObjectNotFound.
    runTask(storage->putObject(photo, QByteArray()));
    EXPECT_EQ(runTask(storage->getObject(photo)), QByteArray());

    runTask(storage->deleteObject(photo));
    EXPECT_EQ(errorCode(storage->getObject(photo)), ObjectStorage::ObjectNotFound);
}

TEST_P(ObjectStorageTest, WhatIsNotStoredIsNotFound)
{
    runTask(storage->putObject(photo, "bytes"));
    // Near misses of the stored path: another file in its folder, a folder that does not exist,
    // the folder itself, and a path that treats the photo as a folder.
    for (const char *path : {"chat_media/c1/ann/o/other.jpg", "chat_media/c1/ann/elsewhere/photo.jpg",
                             "chat_media/c1/ann/o", "chat_media/c1/ann/o/photo.jpg/inner"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(errorCode(storage->getObject(QString::fromUtf8(path))), ObjectStorage::ObjectNotFound);
        // Deleting what is not there is an error here, not a silent success.
        EXPECT_EQ(errorCode(storage->deleteObject(QString::fromUtf8(path))), ObjectStorage::ObjectNotFound);
    }
    EXPECT_EQ(runTask(storage->getObject(photo)), "bytes");
}

TEST_P(ObjectStorageTest, InvalidPathsAreRefusedBeforeAnythingIsTouched)
{
    runTask(storage->putObject(photo, "bytes"));
    // Empty paths, leading, trailing and doubled slashes, and "." or ".." segments are all
    // refused, not tidied up. Several of these would lead to the stored photo if they were
    // normalised, which is why its bytes are checked at the end.
    const char *paths[] = {
        "",
        "/chat_media/c1/ann/o/photo.jpg",
        "chat_media/c1/ann/o/photo.jpg/",
        "chat_media//c1/ann/o/photo.jpg",
        "chat_media/c1/ann/./o/photo.jpg",
        "chat_media/c1/ann/../ann/o/photo.jpg",
        "chat_media/c1/bob/../ann/o/photo.jpg",
        "../outside.jpg",
        "chat_media/c1/ann/o/photo.jpg/..",
    };
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        const QString objectPath = QString::fromUtf8(path);
        EXPECT_EQ(errorCode(storage->putObject(objectPath, "forged")), ObjectStorage::InvalidPath);
        EXPECT_EQ(errorCode(storage->getObject(objectPath)), ObjectStorage::InvalidPath);
        EXPECT_EQ(errorCode(storage->deleteObject(objectPath)), ObjectStorage::InvalidPath);
    }
    EXPECT_EQ(runTask(storage->getObject(photo)), "bytes");
}

INSTANTIATE_TEST_SUITE_P(Backends, ObjectStorageTest, ::testing::Values(Backend::Local, Backend::Server),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             // The name becomes the end of the test's name, as in
                             // PutGetAndDeleteRoundTrip/Local; googletest wants such names unique
                             // and free of spaces and punctuation.
                             return info.param == Backend::Local ? "Local" : "Server";
                         });

} // namespace
