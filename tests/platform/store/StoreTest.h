#pragma once

#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {

// A store on a file in the test's temporary data folder, with a manual clock.
class StoreTest : public TestEnvironment
{
protected:
    void SetUp() override;
    void TearDown() override;

    store::DocumentStore &store() { return *m_store; }
    QString databasePath() const;
    // Closes the store (finishing its work) and opens the file again.
    void reopen();

    void put(const QString &path, store::Map data);
    store::DocumentSnapshot read(const QString &path);
    QStringList idsOf(const store::Query &query);
    // Lets every job already given to the store's worker finish and every
    // result it posted reach the main thread.
    void settle();

private:
    std::unique_ptr<store::DocumentStore> m_store;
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
    bool waitFor(size_t count) { return processEventsUntil([&] { return snapshots.size() >= count; }); }
    QStringList lastIds() const;
};

// "added:a@-1>0" style descriptions of a snapshot's changes.
QStringList describeChanges(const store::QuerySnapshot &snapshot);

} // namespace quorvel::test
