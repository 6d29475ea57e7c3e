#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace quorvel::test {

// Runs `task` to completion on a local event loop and returns its value, or
// rethrows what it threw. (QCoro::waitFor hangs when the task throws.)
template<typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};

    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!finished)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Processes events until `condition` holds or `maxRounds` rounds of the
// event loop ran (each waits at most 10 ms for new events, so events posted
// from other threads are waited for, not just those already queued).
template<typename Condition>
bool processEventsUntil(Condition condition, int maxRounds = 500)
{
    QTimer wake; // ends every round's wait after 10 ms at the latest
    wake.start(10);
    for (int round = 0; round < maxRounds && !condition(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return condition();
}

} // namespace quorvel::test
