#pragma once

#include "StoreInternals.h"

#include "StoreBackend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel::store {

// The store's worker thread: it owns the store's backend (made on this
// thread by `makeBackend`) and runs the store's jobs one after another, in
// the order they were posted, so the main thread never waits for the disk or
// the network.
//
// While watching, it also asks the backend every pollInterval (real time, on
// this thread, independent of the application clock) whether another
// connection committed, and then calls onForeignChange on this thread with
// what changed. Such news is a hint anyone with a login may send, in any
// number, and each call makes the listeners it may affect read again: the
// first after a quiet spell is passed on at once, later ones gathered and
// passed on at most once per foreignChangeGap, the last always passed on,
// so a storm of them costs a few reads a second.
class StoreWorker
{
public:
    using Job = std::function<void()>;
    using BackendFactory = std::function<std::unique_ptr<StoreBackend>()>;
    using ForeignChangeHandler = std::function<void(const ForeignChanges &changes)>;

    StoreWorker(BackendFactory makeBackend, ForeignChangeHandler onForeignChange);
    // Runs the jobs still queued (so requested writes land), then stops.
    ~StoreWorker();
    StoreWorker(const StoreWorker &) = delete;
    StoreWorker &operator=(const StoreWorker &) = delete;

    void post(Job job);

    // Worker thread only.
    StoreBackend &backend();

    void setWatchingForeignChanges(bool watching);

    static constexpr std::chrono::milliseconds foreignChangeGap{250};

private:
    void run();
    std::optional<Job> nextJob();
    void checkForeignChanges();

    const BackendFactory m_makeBackend;
    const ForeignChangeHandler m_onForeignChange;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;

    // Worker thread only.
    std::unique_ptr<StoreBackend> m_backend;
    bool m_watching = false;
    std::chrono::milliseconds m_pollInterval{0};
    std::chrono::steady_clock::time_point m_lastCheck;
    std::chrono::steady_clock::time_point m_lastPassedOn;
    ForeignChanges m_pendingChanges;

    std::thread m_thread; // last: starts after everything above exists
};

} // namespace quorvel::store
