#include "ChunkQueue.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

QCoro::Task<> worker(std::shared_ptr<int> next, int count, ChunkQueue::Job job)
{
    while (*next < count) {
        const int index = (*next)++;
        auto running = job(index);
        co_await std::move(running);
    }
}

} // namespace

QCoro::Task<> ChunkQueue::run(int count, int parallel, Job job)
{
    auto next = std::make_shared<int>(0);
    std::vector<QCoro::Task<>> workers;
    // Tasks start when made: every worker is running before the first is awaited.
    for (int started = 0; started < std::min(std::max(parallel, 1), count); ++started)
        workers.push_back(worker(next, count, job));
    for (QCoro::Task<> &running : workers)
        co_await std::move(running);
}

} // namespace quorvel
