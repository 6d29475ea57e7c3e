#include "WorkerTeam.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvel {

namespace {

// A decoding step is a few dozen short jobs: a thread that sleeps between
// them would wait for the scheduler on every one, so idle threads look for
// work a little while before they sleep.
constexpr int spinsBeforeSleep = 4000;

void pause()
{
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

WorkerTeam::WorkerTeam(int size)
{
    for (int member = 0; member < std::max(1, size) - 1; ++member)
        m_threads.emplace_back([this, member] { work(member); });
}

WorkerTeam::~WorkerTeam()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto &thread : m_threads)
        thread.join();
}

void WorkerTeam::run(int parts, const std::function<void(int, int)> &part)
{
    if (parts <= 0)
        return;
    const int caller = size() - 1;
    if (m_threads.empty() || parts == 1) {
        for (int index = 0; index < parts; ++index)
            part(index, caller);
        return;
    }
    Job job;
    job.part = &part;
    job.parts = parts;
    job.unfinished = parts;
    std::unique_lock lock(m_mutex);
    m_queue.push_back(&job);
    ++m_queued;
    lock.unlock();
    m_wake.notify_all();
    lock.lock();
    while (runOnePart(lock, job, caller)) {
    }
    job.done.wait(lock, [&] { return job.unfinished == 0; });
}

void WorkerTeam::split(int count, const std::function<void(int, int, int)> &range, int minimumPerPart)
{
    const int members = std::max(1, std::min(size(), count / std::max(1, minimumPerPart)));
    run(members, [&](int index, int member) {
        const int begin = int(static_cast<long long>(count) * index / members);
        const int end = int(static_cast<long long>(count) * (index + 1) / members);
        if (begin < end)
            range(begin, end, member);
    });
}

// Takes the next part of `job` (with the lock held) and runs it unlocked;
// false when every part has been taken.
bool WorkerTeam::runOnePart(std::unique_lock<std::mutex> &lock, Job &job, int member)
{
    if (job.next >= job.parts)
        return false;
    const int index = job.next++;
    if (job.next == job.parts) {
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &job));
        --m_queued;
    }
    lock.unlock();
    (*job.part)(index, member);
    lock.lock();
    if (--job.unfinished == 0)
        job.done.notify_all();
    return true;
}

void WorkerTeam::work(int member)
{
    for (;;) {
        for (int spin = 0; spin < spinsBeforeSleep && m_queued.load(std::memory_order_relaxed) == 0; ++spin)
            pause();
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        // One part at a time, always from the oldest job, so that a long job
        // does not hold back the short ones queued behind it for long.
        runOnePart(lock, *m_queue.front(), member);
    }
}

} // namespace quorvel
