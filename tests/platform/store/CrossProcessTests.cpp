// Two processes on one store file.

#include "StoreTest.h"

#include <QProcess>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

class CrossProcessTest : public StoreTest
{
protected:
    QByteArray runHelper(const QStringList &arguments)
    {
        QProcess helper;
        helper.start(QStringLiteral(STORE_TEST_HELPER), QStringList{databasePath()} + arguments);
        EXPECT_TRUE(helper.waitForFinished(10000));
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        return helper.readAllStandardOutput().trimmed();
    }
};

TEST_F(CrossProcessTest, WritesOfEachProcessReachTheOther)
{
    put("rooms/mine", {{"title", "from the test"}});
    EXPECT_EQ(runHelper({"get", "rooms/mine", "title"}), "from the test");

    QueryRecorder recorder;
    store().addSnapshotListener(Query("rooms"), recorder.onSnapshot());
    ASSERT_TRUE(recorder.waitFor(1));
    runHelper({"set", "rooms/theirs", "title", "from the helper"});
    // The worker polls the file every 200 ms; allow a few seconds at most.
    ASSERT_TRUE(processEventsUntil([&] { return recorder.snapshots.size() >= 2; }, 300));
    EXPECT_EQ(describeChanges(recorder.snapshots[1]), QStringList{"added:theirs@-1>1"});
    EXPECT_EQ(*read("rooms/theirs").get("title"), Value("from the helper"));
}

} // namespace
