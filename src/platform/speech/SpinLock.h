#pragma once

#include <atomic>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvel {

// A lock for critical sections of a few instructions taken by many threads
// at once (the worker team's queue): a waiting thread spins instead of
// sleeping in the kernel, which would cost it tens of microseconds to wake.
// After a while it yields, so that a holder the system has put aside can run.
class SpinLock
{
public:
    void lock()
    {
        for (int spin = 1; m_locked.exchange(true, std::memory_order_acquire); ++spin) {
            while (m_locked.load(std::memory_order_relaxed)) {
                pause();
                if (spin++ % spinsBeforeYield == 0)
                    std::this_thread::yield();
            }
        }
    }

    bool try_lock()
    {
        return !m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire);
    }

    void unlock() { m_locked.store(false, std::memory_order_release); }

    // One short wait inside a spin loop.
    static void pause()
    {
#if defined(__x86_64__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

private:
    static constexpr int spinsBeforeYield = 1024;
    std::atomic_bool m_locked = false;
};

} // namespace quorvel
