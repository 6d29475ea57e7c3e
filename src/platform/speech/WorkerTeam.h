#pragma once

#include "SpinLock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace quorvel {

// The engine's one pool of threads, sized to the machine, that shares out
// the parts of each computation (rows of a matrix product, attention heads,
// vocabulary ranges). Any number of threads may call run() at once: their
// jobs queue and the pool's threads take parts from the oldest job first,
// while each caller works on its own job too. So concurrent transcriptions
// share the cores instead of each starting threads of its own. Urgent jobs
// (the decoding steps every later window waits for) are taken before the
// others (encoding, which can run ahead in what time is left).
class WorkerTeam
{
public:
    enum class Priority { Normal, Urgent };

    // `size` - 1 threads are started; the calling thread is the last member.
    explicit WorkerTeam(int size);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    int size() const { return int(m_threads.size()) + 1; }

    // Calls part(index, member) for every index in [0, parts), spread over
    // the team; `member` (0 .. size()-1) tells which scratch space to use
    // and is never used by two threads at once within one call. Returns
    // when all parts are done.
    void run(int parts, const std::function<void(int index, int member)> &part, Priority priority = Priority::Normal);

    // Splits [0, count) into one contiguous range per member, but none
    // shorter than `minimumPerPart` (a job too small to be worth sharing
    // runs on the calling thread alone), and calls range(begin, end, member)
    // for each non-empty one. Where the ranges' edges fall depends on the
    // team's size: only for work whose every item comes out the same
    // whichever range holds it (an output column of an integer product, a
    // head, a row's normalisation).
    void split(int count, const std::function<void(int begin, int end, int member)> &range, int minimumPerPart = 1,
               Priority priority = Priority::Normal);

    // Calls range(begin, end, member) for the fixed blocks [0, block),
    // [block, 2 block), ... of [0, count), whatever the team's size and
    // whichever member takes which: for work whose results depend on how
    // many items one call takes (a float matrix product adds up its sums
    // in an order that depends on its shape), so that they are the same on
    // every run and every team.
    void inBlocks(int count, int block, const std::function<void(int begin, int end, int member)> &range,
                  Priority priority = Priority::Normal);

private:
    struct Job
    {
        const std::function<void(int, int)> *part = nullptr;
        int parts = 0;
        int next = 0;
        std::atomic_int unfinished = 0; // changed under the team's lock, read while spinning
        Priority priority = Priority::Normal;
        bool callerSleeps = false; // set under the team's lock
        std::condition_variable_any done;
    };

    void work(int member);
    bool runOnePart(std::unique_lock<SpinLock> &lock, Job &job, int member);

    std::vector<std::thread> m_threads;
    // Apart from what idle members read while spinning, so that taking the
    // lock does not keep moving their cache line.
    alignas(64) SpinLock m_lock;
    std::condition_variable_any m_wake;
    std::deque<Job *> m_queue;
    alignas(64) std::atomic_int m_queued = 0; // jobs in m_queue, read while spinning
    std::atomic_int m_sleepers = 0;           // members waiting for m_wake
    bool m_stopping = false;
};

} // namespace quorvel
