#pragma once

#include <qcorotask.h>

#include <functional>

namespace quorvel {

// Runs the jobs of chunks 0 to count - 1, at most `parallel` at once,
// starting them in chunk order as earlier ones end. Jobs must not throw.
class ChunkQueue
{
public:
    using Job = std::function<QCoro::Task<>(int index)>;

    static QCoro::Task<> run(int count, int parallel, Job job);
};

} // namespace quorvel
