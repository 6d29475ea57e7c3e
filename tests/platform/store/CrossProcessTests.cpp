// Two processes on one store file, or on one server.

#include "StoreTest.h"

#include "platform/store/StoreFile.h"
#include "support/TestServer.h"

#include <QFile>
#include <QProcess>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

class CrossProcessTest : public StoreTestOnBothBackends
{
protected:
    QByteArray runHelper(const QStringList &arguments)
    {
        const QString location = backendKind() == StoreBackendKind::Server
            ? "server:" + QString::fromUtf8(TestServer::instance()->ownerLogin())
            : databasePath();
        QProcess helper;
        helper.start(QStringLiteral(STORE_TEST_HELPER), QStringList{location} + arguments);
        EXPECT_TRUE(helper.waitForFinished(10000));
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        return helper.readAllStandardOutput().trimmed();
    }
};

INSTANTIATE_ON_BOTH_STORE_BACKENDS(CrossProcessTest);

TEST_P(CrossProcessTest, WritesOfEachProcessReachTheOther)
{
    put("rooms/mine", {{"title", "from the test"}});
    EXPECT_EQ(runHelper({"get", "rooms/mine", "title"}), "from the test");

    QueryRecorder recorder;
    store().addSnapshotListener(Query("rooms"), recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));
    runHelper({"set", "rooms/theirs", "title", "from the helper"});
    // The worker polls the file every 200 ms (the server's notices every
    // 25 ms); allow a few seconds at most.
    ASSERT_TRUE(processEventsUntil([&] { return recorder.snapshots.size() >= 2; }, 300));
    EXPECT_EQ(describeChanges(recorder.snapshots[1]), QStringList{"added:theirs@-1>1"});
    EXPECT_EQ(*read("rooms/theirs").get("title"), Value("from the helper"));
}

// The accounts keep their tables in the store's file and open it through
// StoreFile while the store has it open. Another program that opens, reads
// and closes the file (the sqlite3 tool, a backup) must then still find the
// file in use: were it to take itself for the last user, it would fold the
// write-ahead log into the file and delete it, and every later commit of
// this process would go to the deleted log.
TEST_P(CrossProcessTest, AnotherProgramReadingTheFileLeavesItsLogToBothUsers)
{
    if (GetParam() == StoreBackendKind::Server)
        GTEST_SKIP() << "about the SQLite file's write-ahead log";
    put("rooms/a", {{"title", "by the store"}});
    auto accounts = std::make_unique<StoreFile>(databasePath());
    const auto putByTheAccounts = [&](const QString &path) {
        accounts->writeTransaction([&] { accounts->setDocument(DocumentPath::fromString(path), {{"title", "x"}}); });
    };
    putByTheAccounts("rooms/b");

    EXPECT_EQ(runHelper({"peek", "store_documents"}), "2");
    EXPECT_TRUE(QFile::exists(databasePath() + "-wal"));

    put("rooms/c", {{"title", "by the store"}});
    putByTheAccounts("rooms/d");
    EXPECT_EQ(runHelper({"peek", "store_documents"}), "4");
    EXPECT_EQ(runHelper({"get", "rooms/c", "title"}), "by the store");

    closeStore();
    accounts.reset();
    EXPECT_EQ(runHelper({"peek", "store_documents"}), "4");
    reopen();
    EXPECT_EQ(idsOf(Query("rooms")), (QStringList{"a", "b", "c", "d"}));
}

} // namespace
