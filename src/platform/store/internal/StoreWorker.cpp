#include "StoreWorker.h"

#include "platform/system/AppError.h"

namespace quorvel::store {

StoreWorker::StoreWorker(QString databasePath, std::chrono::milliseconds busyTimeout,
                         std::function<void()> onForeignChange)
    : m_databasePath(std::move(databasePath))
    , m_busyTimeout(busyTimeout)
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

StoreDatabase &StoreWorker::database()
{
    // The connection is the worker's: a call from any other thread would race
    // the jobs on it.
    Q_ASSERT_X(std::this_thread::get_id() == m_thread.get_id(), "StoreWorker::database",
               "called off the store's worker thread");
    if (!m_database)
        m_database = std::make_unique<StoreDatabase>(m_databasePath, m_busyTimeout);
    return *m_database;
}

void StoreWorker::setWatchingForeignChanges(bool watching)
{
    // As a job, so that the baseline is taken before any later job reads:
    // a commit by someone else after that read is then always noticed.
    post([this, watching] {
        m_watching = watching;
        m_seenDataVersion = watching ? currentDataVersion() : std::nullopt;
        m_lastCheck = std::chrono::steady_clock::now();
    });
}

void StoreWorker::run()
{
    while (std::optional<Job> job = nextJob()) {
        if (*job)
            (*job)();
        if (m_watching && std::chrono::steady_clock::now() - m_lastCheck >= pollInterval)
            checkForeignChanges();
    }
    m_database.reset();
}

// The next job; an empty job when a poll is due; nothing once stopping with
// an empty queue.
std::optional<StoreWorker::Job> StoreWorker::nextJob()
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_stopping || !m_jobs.empty(); };
    if (m_watching)
        m_wake.wait_until(lock, m_lastCheck + pollInterval, ready);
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
    const std::optional<int64_t> version = currentDataVersion();
    if (version && m_seenDataVersion && *version != *m_seenDataVersion)
        m_onForeignChange();
    if (version)
        m_seenDataVersion = version;
}

std::optional<int64_t> StoreWorker::currentDataVersion()
{
    try {
        return database().dataVersion();
    } catch (const AppError &) {
        // An unreadable file is reported by the jobs; the poll tries again.
        return std::nullopt;
    }
}

} // namespace quorvel::store
