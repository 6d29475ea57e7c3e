#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace quorvel::test {

// Something coroutines under test wait for until the test opens it:
// `co_await gate` suspends until open(). (Qt's own signals carry a private
// argument that QCoro's signal awaiter passes on as a null reference, which
// the sanitizers rightly refuse.) The awaiter holds only a pointer to the
// gate: GCC 12 may copy an awaiter, and a copy must still reach the gate.
class Gate
{
public:
    Gate() = default;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    auto operator co_await() noexcept
    {
        struct Awaiter
        {
            Gate *gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> waiting) { gate->m_waiting.push_back(waiting); }
            void await_resume() const noexcept { }
        };
        return Awaiter{this};
    }

    // Resumes the waiting coroutines, in the order they came, inside this call.
    void open()
    {
        m_open = true;
        for (const std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace quorvel::test
