#include "StoreWorker.h"

#include "platform/system/AppError.h"

namespace quorvel::store {

StoreWorker::StoreWorker(BackendFactory makeBackend, ForeignChangeHandler onForeignChange)
    : m_makeBackend(std::move(makeBackend))
    , m_onForeignChange(std::move(onForeignChange))
    , m_thread([this] { run(); })
{
}

StoreWorker::~StoreWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StoreWorker::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

StoreBackend &StoreWorker::backend()
{
    // The backend's connection is the worker's: a call from any other thread
    // would race the jobs on it.
    Q_ASSERT_X(std::this_thread::get_id() == m_thread.get_id(), "StoreWorker::backend",
               "called off the store's worker thread");
    return *m_backend;
}

void StoreWorker::setWatchingForeignChanges(bool watching)
{
    // As a job, so that the baseline is taken before any later job reads:
    // a commit by someone else after that read is then always noticed.
    post([this, watching] {
        m_watching = watching;
        m_pendingChanges = ForeignChanges();
        m_lastCheck = std::chrono::steady_clock::now();
        try {
            if (watching)
                m_backend->startWatching();
            else
                m_backend->stopWatching();
        } catch (const AppError &) {
            // Unreachable: the jobs report it; the next poll takes the baseline.
        }
    });
}

void StoreWorker::run()
{
    m_backend = m_makeBackend();
    m_pollInterval = m_backend->pollInterval();
    while (std::optional<Job> job = nextJob()) {
        if (*job)
            (*job)();
        if (m_watching && std::chrono::steady_clock::now() - m_lastCheck >= m_pollInterval)
            checkForeignChanges();
    }
    m_backend.reset();
}

// The next job; an empty job when a poll is due; nothing once stopping with
// an empty queue.
std::optional<StoreWorker::Job> StoreWorker::nextJob()
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_stopping || !m_jobs.empty(); };
    if (m_watching)
        m_wake.wait_until(lock, m_lastCheck + m_pollInterval, ready);
    else
        m_wake.wait(lock, ready);
    if (m_jobs.empty())
        return m_stopping ? std::nullopt : std::optional<Job>(Job());
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

void StoreWorker::checkForeignChanges()
{
    m_lastCheck = std::chrono::steady_clock::now();
    try {
        m_pendingChanges.add(m_backend->foreignChanges());
    } catch (const AppError &) {
        // An unreachable backend is reported by the jobs; the poll tries again.
    }
    if (!m_pendingChanges.isEmpty() && m_lastCheck - m_lastPassedOn >= foreignChangeGap) {
        m_lastPassedOn = m_lastCheck;
        m_onForeignChange(std::exchange(m_pendingChanges, ForeignChanges()));
    }
}

} // namespace quorvel::store
