#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

// A fixed group of threads that share out the parts of one computation
// (rows of a matrix product, attention heads, vocabulary ranges). The
// calling thread works too, so a team of size 1 starts no thread at all.
// Threads are started once and reused for every call, so a decoding step
// costs no thread creation.
class WorkerTeam
{
public:
    explicit WorkerTeam(int size);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    int size() const { return int(m_threads.size()) + 1; }

    // Calls part(index, member) for every index in [0, parts), spread over
    // the team; `member` (0 .. size()-1) tells which scratch space to use.
    // Returns when all parts are done.
    void run(int parts, const std::function<void(int index, int member)> &part);

    // Splits [0, count) into one contiguous range per member and calls
    // range(begin, end, member) for each non-empty one.
    void split(int count, const std::function<void(int begin, int end, int member)> &range);

private:
    void work(int member);
    void takeParts(int member);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int, int)> *m_part = nullptr;
    int m_parts = 0;
    int m_next = 0;
    int m_busy = 0;
    unsigned m_generation = 0;
    bool m_stopping = false;
};

} // namespace quorvel
