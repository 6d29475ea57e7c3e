#pragma once

#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <memory>

namespace quorvel::test {

enum class StoreBackendKind { Embedded, Server };

// A store on a file in the test's temporary data folder, with a manual clock;
// or, for the server backend, on this process's database of the test server
// (emptied first), as its owner: without any access rules, as the file is.
class StoreTest : public TestEnvironment
{
protected:
    void SetUp() override;
    void TearDown() override;

    virtual StoreBackendKind backendKind() const { return StoreBackendKind::Embedded; }

    store::DocumentStore &store() { return *m_store; }
    QString databasePath() const;
    // Closes the store (finishing its work) and opens the file again.
    void reopen();
    // Closes the store, finishing its work; store() is unusable until reopen().
    void closeStore();

    void put(const QString &path, store::Map data);
    store::DocumentSnapshot read(const QString &path);
    QStringList idsOf(const store::Query &query);
    // Lets every job already given to the store's worker finish and every
    // result it posted reach the main thread.
    void settle();

    // Another store on the same documents (a second connection).
    std::unique_ptr<store::DocumentStore> makeStore() const;

private:
    std::unique_ptr<store::DocumentStore> m_store;
};

// The fixture of the suites that hold for every backend: each of their tests
// runs once per backend (instantiate with bothStoreBackends()). The server's
// runs are skipped when no test server runs (a suite started by hand).
class StoreTestOnBothBackends : public StoreTest, public ::testing::WithParamInterface<StoreBackendKind>
{
protected:
    StoreBackendKind backendKind() const override { return GetParam(); }
};

::testing::internal::ParamGenerator<StoreBackendKind> bothStoreBackends();
std::string storeBackendName(const ::testing::TestParamInfo<StoreBackendKind> &info);

#define INSTANTIATE_ON_BOTH_STORE_BACKENDS(fixture)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Backends, fixture, bothStoreBackends(), storeBackendName)

// Rules that allow what `inner` allows (everything without it) and let a test
// wait until the worker reads the document "barrier/b": every job queued
// before that read has then finished and posted its result to the main
// thread, where it waits until the test processes events.
class BarrierRules : public store::AccessRules
{
public:
    explicit BarrierRules(std::shared_ptr<const store::AccessRules> inner = {});

    bool canRead(const store::DocumentPath &path, const store::Map *data, const std::optional<QString> &uid,
                 const store::DocumentLookup &documents) const override;
    bool canWrite(const store::DocumentPath &path, const store::Map *before, const store::Map *after,
                  const std::optional<QString> &uid, const store::DocumentLookup &documents) const override;

    // Starts a read of the barrier document and waits (blocking, at most 5 s)
    // until the worker reaches it. Returns the read, to be finished later.
    QCoro::Task<store::DocumentSnapshot> passBarrier(store::DocumentStore &store);

private:
    std::shared_ptr<const store::AccessRules> m_inner;
    mutable QSemaphore m_reached;
};

// Records the snapshots a query listener delivers.
struct QueryRecorder
{
    std::vector<store::QuerySnapshot> snapshots;
    std::vector<AppError> errors;

    store::QuerySnapshotHandler onSnapshot()
    {
        return [this](const store::QuerySnapshot &snapshot) { snapshots.push_back(snapshot); };
    }
    store::ListenErrorHandler onError()
    {
        return [this](const AppError &error) { errors.push_back(error); };
    }
    bool waitFor(size_t count)
    {
        return processEventsUntil([&] { return snapshots.size() >= count; });
    }
    QStringList lastIds() const;
};

// "added:a@-1>0" style descriptions of a snapshot's changes.
QStringList describeChanges(const store::QuerySnapshot &snapshot);

} // namespace quorvel::test
