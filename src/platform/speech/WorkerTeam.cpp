#include "WorkerTeam.h"

#include <algorithm>
#include <chrono>

namespace quorvel {

namespace {

// A decoding step is a few dozen short jobs, and steps follow each other
// about a millisecond apart: a thread that slept between them would wait for
// the scheduler on every one, so idle threads look for work that long before
// they sleep.
constexpr auto spinBeforeSleep = std::chrono::microseconds(1000);
constexpr int pausesPerClockRead = 64;

// Spins while `waiting()` holds, for at most `spinBeforeSleep`; false when
// it gave up.
template<typename Condition>
bool spinWhile(const Condition &waiting)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + spinBeforeSleep;
    for (int spin = 1; waiting(); ++spin) {
        SpinLock::pause();
        if (spin % pausesPerClockRead == 0 && std::chrono::steady_clock::now() >= giveUpAt)
            return false;
    }
    return true;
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
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto &thread : m_threads)
        thread.join();
}

void WorkerTeam::run(int parts, const std::function<void(int, int)> &part, Priority priority)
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
    job.priority = priority;
    std::unique_lock lock(m_lock);
    // After the urgent jobs already waiting, before the first normal one.
    const auto place = priority == Priority::Urgent
        ? std::find_if(m_queue.begin(), m_queue.end(),
                       [](const Job *queued) { return queued->priority != Priority::Urgent; })
        : m_queue.end();
    m_queue.insert(place, &job);
    ++m_queued;
    lock.unlock();
    if (m_sleepers.load() > 0) // counted under the lock, before sleeping
        m_wake.notify_all();
    lock.lock();
    while (runOnePart(lock, job, caller)) { }
    // The other parts are short as a rule: watch them end rather than sleep
    // and wait for the scheduler to wake this thread.
    lock.unlock();
    spinWhile([&] { return job.unfinished.load(std::memory_order_acquire) != 0; });
    lock.lock(); // the member that finished the last part has let go of the job
    job.callerSleeps = true;
    job.done.wait(lock, [&] { return job.unfinished.load() == 0; });
}

void WorkerTeam::split(int count, const std::function<void(int, int, int)> &range, int minimumPerPart,
                       Priority priority)
{
    const int members = std::max(1, std::min(size(), count / std::max(1, minimumPerPart)));
    run(
        members,
        [&](int index, int member) {
            const int begin = int(static_cast<long long>(count) * index / members);
            const int end = int(static_cast<long long>(count) * (index + 1) / members);
            if (begin < end)
                range(begin, end, member);
        },
        priority);
}

void WorkerTeam::inBlocks(int count, int block, const std::function<void(int, int, int)> &range, Priority priority)
{
    const int size = std::max(1, block);
    run((count + size - 1) / size,
        [&](int index, int member) { range(index * size, std::min(count, (index + 1) * size), member); }, priority);
}

// Takes the next part of `job` (with the lock held) and runs it unlocked;
// false when every part has been taken.
bool WorkerTeam::runOnePart(std::unique_lock<SpinLock> &lock, Job &job, int member)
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
    if (--job.unfinished == 0 && job.callerSleeps)
        job.done.notify_all();
    return true;
}

void WorkerTeam::work(int member)
{
    for (;;) {
        const bool workAppeared = spinWhile([&] { return m_queued.load(std::memory_order_relaxed) == 0; });
        std::unique_lock lock(m_lock);
        if (workAppeared && !m_stopping && m_queue.empty())
            continue; // others took it first: keep looking rather than sleep
        ++m_sleepers;
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        --m_sleepers;
        if (m_stopping)
            return;
        // One part at a time, always from the first job (the oldest urgent
        // one, else the oldest), so that a long job does not hold back the
        // short ones queued behind it for long.
        runOnePart(lock, *m_queue.front(), member);
    }
}

} // namespace quorvel
