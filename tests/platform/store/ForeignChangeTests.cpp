// Other connections' commits come as notices that anyone may send, in any
// number: a storm of them makes each listener read a few times a second, not
// once per notice, and the last change is always delivered. The worker's
// polls run on real time (they wait on sockets), so the bound is counted
// against the storm's real length.

#include "StoreTest.h"

#include "platform/store/internal/StoreBackend.h"
#include "platform/store/internal/StoreWorker.h"

#include <QElapsedTimer>

#include <atomic>
#include <mutex>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// What the storm's backend serves and counts, shared with the test.
struct Storm
{
    std::mutex mutex;
    QString title = QStringLiteral("first");
    std::atomic_bool raging = false;
    std::atomic_int notices = 0;
    std::atomic_int reads = 0;

    std::vector<DocumentSnapshot> room()
    {
        ++reads;
        const std::lock_guard lock(mutex);
        return {DocumentSnapshot(DocumentPath::fromString("rooms/r"), Map{{"title", Value(title)}})};
    }
};

// One room, and a notice of another connection's commit at every poll
// while the storm rages.
class StormBackend final : public StoreBackend
{
public:
    explicit StormBackend(std::shared_ptr<Storm> storm)
        : m_storm(std::move(storm))
    {
    }

    DocumentSnapshot document(const QString &, const AccessContext &) override { return m_storm->room().front(); }
    std::vector<DocumentSnapshot> query(const Query &, const AccessContext &) override { return m_storm->room(); }
    std::vector<DocumentPath> documentTree(const QString &, const AccessContext &) override { return {}; }
    std::vector<DocumentPath> commit(const std::vector<DocumentWrite> &, const AccessContext &,
                                     const Timestamp &) override
    {
        return {};
    }
    void startWatching() override { }
    void stopWatching() override { }
    bool hasForeignChanges() override
    {
        if (!m_storm->raging)
            return false;
        ++m_storm->notices;
        return true;
    }
    std::chrono::milliseconds pollInterval() const override { return std::chrono::milliseconds(1); }

private:
    const std::shared_ptr<Storm> m_storm;
};

class ForeignChangeTest : public StoreTest
{
};

QString titleOf(const QueryRecorder &recorder)
{
    return recorder.snapshots.back().documents().front().get("title")->toString();
}

TEST_F(ForeignChangeTest, AStormOfNoticesGivesAFewReadsASecondAndTheLastChangeIsDelivered)
{
    auto storm = std::make_shared<Storm>();
    DocumentStore stormy(databasePath(), [storm] { return std::make_unique<StormBackend>(storm); });
    QueryRecorder recorder;
    const ListenerRegistration registration =
        stormy.addSnapshotListener(Query("rooms"), recorder.onSnapshot(), recorder.onError());
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_EQ(storm->reads, 1);

    // Hundreds of notices, one at every poll of the worker, the last change
    // among the last of them.
    QElapsedTimer raging;
    raging.start();
    storm->raging = true;
    ASSERT_TRUE(processEventsUntil([&] { return storm->notices >= 100; }));
    {
        const std::lock_guard lock(storm->mutex);
        storm->title = QStringLiteral("last");
    }
    const int noticesOfTheLastChange = storm->notices + 10;
    ASSERT_TRUE(processEventsUntil([&] { return storm->notices >= noticesOfTheLastChange; }));
    storm->raging = false;
    const auto gaps = int(raging.elapsed() / StoreWorker::foreignChangeGap.count());

    ASSERT_TRUE(processEventsUntil([&] { return titleOf(recorder) == QStringLiteral("last"); }));
    // The first read, one at the storm's start, at most one a gap during
    // it and the one after it: not one a notice.
    EXPECT_LE(storm->reads, 3 + gaps) << storm->notices << " notices";
    EXPECT_TRUE(recorder.errors.empty());
}

} // namespace
