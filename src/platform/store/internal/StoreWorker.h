#pragma once

#include "StoreInternals.h"

#include "StoreDatabase.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel::store {

// The store's worker thread: it owns the SQLite connection and runs the
// store's jobs one after another, in the order they were posted, so the
// main thread never waits for the disk.
//
// While watching, it also asks SQLite every pollInterval (real time, on this
// thread, independent of the application clock) whether another connection
// committed, and then calls onForeignChange on this thread.
class StoreWorker
{
public:
    using Job = std::function<void()>;

    StoreWorker(QString databasePath, std::chrono::milliseconds busyTimeout, std::function<void()> onForeignChange);
    // Runs the jobs still queued (so requested writes land), then stops.
    ~StoreWorker();
    StoreWorker(const StoreWorker &) = delete;
    StoreWorker &operator=(const StoreWorker &) = delete;

    void post(Job job);

    // Worker thread only: the database, opened on first use. Throws the
    // AppError of a failed open (the next call tries again).
    StoreDatabase &database();

    void setWatchingForeignChanges(bool watching);

    static constexpr std::chrono::milliseconds pollInterval{200};

private:
    void run();
    std::optional<Job> nextJob();
    void checkForeignChanges();
    std::optional<int64_t> currentDataVersion();

    const QString m_databasePath;
    const std::chrono::milliseconds m_busyTimeout;
    const std::function<void()> m_onForeignChange;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;

    // Worker thread only.
    std::unique_ptr<StoreDatabase> m_database;
    bool m_watching = false;
    std::optional<int64_t> m_seenDataVersion;
    std::chrono::steady_clock::time_point m_lastCheck;

    std::thread m_thread; // last: starts after everything above exists
};

} // namespace quorvel::store
