// Who may do what with the objects on the shared server: the server decides,
// for each account connected with its own login role. Room c1 holds ann and
// bob, room c2 carl; dave uploaded to c1 before he left it.

#include "platform/storage/ServerObjectStorage.h"
#include "platform/system/AppError.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks a table of access cases against the shared server, one test per row. SetUp fills the
// server as its owner, then the test connects a ServerObjectStorage as the row's account and
// attempts one operation. The outcome is checked twice: by the error the caller gets, and by
// reading the table as the owner, which does not depend on what the account may see. A new rule is
// covered by adding a row, as long as the rooms and objects it needs are stored in SetUp.
enum class Operation { Put, Get, Delete };

struct ObjectCase
{
    // Also serves as the test's name suffix, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    const char *uid; // nullptr: signed out
    Operation operation;
    const char *path;
    bool allowed;
};

// googletest finds this by overload when it prints a parameter; without it a failure would show
// the struct's raw bytes.
void PrintTo(const ObjectCase &row, std::ostream *out)
{
    *out << row.name;
}

// Builds the JSON for one commit by plain concatenation, without escaping: chatId must need no
// escapes and `participants` must already be a JSON array. With c2 and ["carl"] the data becomes
// {"participantIds": ["carl"]}.
QByteArray roomWrite(const char *chatId, const char *participants)
{
    // Starting from a QByteArray makes each + append text; two bare char pointers could not be
    // added.
    return QByteArray(R"([{"collection": "chatrooms", "id": ")") + chatId
        + R"(", "op": "replace", "data": {"participantIds": )" + participants + "}}]";
}

class ServerObjectRules : public TestEnvironment, public ::testing::WithParamInterface<ObjectCase>
{
protected:
    void SetUp() override
    {
        TestEnvironment::SetUp();
        server = TestServer::instance();
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        server->clear();
        for (const QByteArray &room : {roomWrite("c1", R"(["ann", "bob"])"), roomWrite("c2", R"(["carl"])")})
            server->execute("SELECT quorvel.commit($1, $2)", {room, R"({"$ts": [1, 0]})"});
        // These rows are inserted directly because the rules would refuse them through a storage:
        // dave is not in c1, and users/ann lies outside chat_media.
        for (const char *path : {"chat_media/c1/ann/photo.jpg", "chat_media/c1/dave/old.jpg", "users/ann/avatar.jpg"})
            server->execute("INSERT INTO quorvel.objects (path, data) VALUES ($1, '\\x6f6c64')", {path});
    }

    // What is stored at `path`, as the server's owner sees it ("" when nothing).
    QByteArray storedAt(const char *path)
    {
        // The escape format leaves printable ASCII as it is, so the result can be compared with
        // "new". An empty object would look the same as a missing one, so the cases here do not
        // store empty data.
        return server->value("SELECT encode(data, 'escape') FROM quorvel.objects WHERE path = $1", {path});
    }

    // Turns the three operations into one Task<>, so that runTask and errorOf can take any row;
    // the bytes of a get are dropped. Both parameters are references, so the storage and the row
    // must live until the task has finished.
    QCoro::Task<> attempt(ObjectStorage &storage, const ObjectCase &row)
    {
        const QString path = QString::fromUtf8(row.path);
        switch (row.operation) {
        case Operation::Put: {
            auto putting = storage.putObject(path, "new");
            co_await std::move(putting);
            break;
        }
        case Operation::Get: {
            auto getting = storage.getObject(path);
            co_await std::move(getting);
            break;
        }
        case Operation::Delete: {
            auto deleting = storage.deleteObject(path);
            co_await std::move(deleting);
            break;
        }
        }
    }

    // Not owned by the fixture; stays null when the test is skipped.
    TestServer *server = nullptr;
};

TEST_P(ServerObjectRules, TheServerDecides)
{
    const ObjectCase &row = GetParam();
    // A null uid becomes nullopt, which is how the storage learns that nobody is signed in.
    const std::optional<QString> uid = row.uid ? std::optional(QString::fromUtf8(row.uid)) : std::nullopt;
    ServerObjectStorage storage(server->accountLogins(), [uid] { return uid; });
    // Has to be read before the attempt, as it is what a refused operation is compared with.
    const QByteArray before = storedAt(row.path);
    if (row.allowed) {
        EXPECT_NO_THROW(runTask(attempt(storage, row)));
        // A get changes nothing worth comparing; a put must leave "new" and a delete must leave
        // nothing.
        if (row.operation != Operation::Get) {
            EXPECT_EQ(storedAt(row.path), row.operation == Operation::Put ? "new" : "");
        }
        return;
    }
    EXPECT_EQ(errorOf(attempt(storage, row)).code(), ObjectStorage::Unauthorized);
    // For a path that was empty before, such as chat_media/c1/carl/x.jpg, this means that the
    // refused put left no object behind.
    EXPECT_EQ(storedAt(row.path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerObjectRules,
    ::testing::Values(
        ObjectCase{"UploaderWritesHerFolder", "ann", Operation::Put, "chat_media/c1/ann/new.jpg", true},
        ObjectCase{"UploaderReplacesHerObject", "ann", Operation::Put, "chat_media/c1/ann/photo.jpg", true},
        ObjectCase{"UploaderReadsHerObject", "ann", Operation::Get, "chat_media/c1/ann/photo.jpg", true},
        ObjectCase{"UploaderDeletesHerObject", "ann", Operation::Delete, "chat_media/c1/ann/photo.jpg", true},
        ObjectCase{"ParticipantReads", "bob", Operation::Get, "chat_media/c1/ann/photo.jpg", true},
        ObjectCase{"ParticipantCannotDelete", "bob", Operation::Delete, "chat_media/c1/ann/photo.jpg", false},
        ObjectCase{"ParticipantCannotReplace", "bob", Operation::Put, "chat_media/c1/ann/photo.jpg", false},
        ObjectCase{"ParticipantWritesHisOwnFolder", "bob", Operation::Put, "chat_media/c1/bob/reply.jpg", true},
        ObjectCase{"NonParticipantReadsNothing", "carl", Operation::Get, "chat_media/c1/ann/photo.jpg", false},
        ObjectCase{"NonParticipantCannotWriteHisFolderThere", "carl", Operation::Put, "chat_media/c1/carl/x.jpg",
                   false},
        ObjectCase{"FormerParticipantCannotDeleteHisUpload", "dave", Operation::Delete, "chat_media/c1/dave/old.jpg",
                   false},
        ObjectCase{"FormerParticipantCannotReadHisUpload", "dave", Operation::Get, "chat_media/c1/dave/old.jpg", false},
        ObjectCase{"NoRoomNoMedia", "ann", Operation::Put, "chat_media/nowhere/ann/x.jpg", false},
        ObjectCase{"NothingBesideTheUploadersFolders", "ann", Operation::Put, "chat_media/c1/ann", false},
        ObjectCase{"NoOtherTopFolderToWrite", "ann", Operation::Put, "users/ann/avatar.jpg", false},
        ObjectCase{"NoOtherTopFolderToRead", "ann", Operation::Get, "users/ann/avatar.jpg", false},
        ObjectCase{"NoOtherTopFolderToDelete", "ann", Operation::Delete, "users/ann/avatar.jpg", false},
        ObjectCase{"SignedOutReadsNothing", nullptr, Operation::Get, "chat_media/c1/ann/photo.jpg", false},
        ObjectCase{"SignedOutWritesNothing", nullptr, Operation::Put, "chat_media/c1/ann/photo.jpg", false}),
    [](const ::testing::TestParamInfo<ObjectCase> &info) { return std::string(info.param.name); });

} // namespace
