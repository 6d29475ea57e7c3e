#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace quorvel::test {

// Holds every thread of Qt's global pool until release() (or its end), so
// that work sent off the main thread meanwhile waits its turn. A coroutine
// that awaits such work is then surely suspended when the call that started
// it returns, as it is at a user's pace: unheld, a loaded machine may finish
// the work before the coroutine awaits it, and the whole call runs to its
// end before it returns.
class HeldThreadPool
{
public:
    HeldThreadPool()
        : m_held(std::make_shared<QSemaphore>())
        , m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // Each hold owns the semaphore with this object: a hold that starts
        // after the release finds it open.
        for (int thread = 0; thread < m_threads; ++thread)
            QThreadPool::globalInstance()->start([held = m_held] { held->acquire(); });
    }
    ~HeldThreadPool() { release(); }
    HeldThreadPool(const HeldThreadPool &) = delete;
    HeldThreadPool &operator=(const HeldThreadPool &) = delete;

    // Lets the pool's threads go; the work held back runs from now on.
    void release() { m_held->release(std::exchange(m_threads, 0)); }

private:
    std::shared_ptr<QSemaphore> m_held;
    int m_threads;
};

} // namespace quorvel::test
