#include "WorkerTeam.h"

#include <algorithm>

namespace quorvel {

WorkerTeam::WorkerTeam(int size)
{
    for (int member = 1; member < std::max(1, size); ++member)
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
    if (m_threads.empty() || parts == 1) {
        for (int index = 0; index < parts; ++index)
            part(index, 0);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_part = &part;
        m_parts = parts;
        m_next = 0;
        m_busy = int(m_threads.size());
        ++m_generation;
    }
    m_wake.notify_all();
    takeParts(0);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_part = nullptr;
}

void WorkerTeam::split(int count, const std::function<void(int, int, int)> &range)
{
    const int members = std::max(1, std::min(size(), count));
    run(members, [&](int index, int member) {
        const int begin = int(static_cast<long long>(count) * index / members);
        const int end = int(static_cast<long long>(count) * (index + 1) / members);
        if (begin < end)
            range(begin, end, member);
    });
}

void WorkerTeam::takeParts(int member)
{
    for (;;) {
        int index;
        {
            std::lock_guard lock(m_mutex);
            if (m_next >= m_parts)
                return;
            index = m_next++;
        }
        (*m_part)(index, member);
    }
}

void WorkerTeam::work(int member)
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
        }
        takeParts(member);
        {
            std::lock_guard lock(m_mutex);
            --m_busy;
        }
        m_done.notify_one();
    }
}

} // namespace quorvel
