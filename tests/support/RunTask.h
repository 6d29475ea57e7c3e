#pragma once

#include "platform/system/AppError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <qcorotask.h>

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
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

// The AppError a task fails with (a test failure when it succeeds).
template<typename T>
AppError errorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const AppError &error) {
        return error;
    }
    ADD_FAILURE() << "the operation did not fail";
    return AppError(QString(), 0, QString());
}

// Processes events until `condition` holds or `maxRounds` rounds of the
// event loop ran (each waits at most 10 ms for new events).
template<typename Condition>
bool processEventsUntil(Condition condition, int maxRounds = 3000)
{
    // processEvents() with a time limit does not wait for events; a ticking
    // timer bounds the blocking wait instead.
    QTimer tick;
    tick.start(10);
    for (int round = 0; round < maxRounds && !condition(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return condition();
}

// Runs `work` on a thread of Qt's global pool and waits for its result.
// Waiting on a QFuture instead lets the waiting thread take a task no pool
// thread has started yet and run it itself.
template<typename Work>
std::invoke_result_t<Work> runOnPoolThread(Work work)
{
    using Result = std::invoke_result_t<Work>;
    // The task owns the promise, so nothing it touches ends before it does.
    auto outcome = std::make_shared<std::promise<Result>>();
    std::future<Result> result = outcome->get_future();
    QThreadPool::globalInstance()->start([outcome, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            outcome->set_value();
        } else {
            outcome->set_value(work());
        }
    });
    return result.get();
}

// A task started without waiting for it: the test drives the event loop (and
// the manual clock) while it runs, then takes its outcome.
template<typename T = void>
class StartedTask
{
public:
    explicit StartedTask(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
    {
        // The driver runs on after its Task handle is dropped.
        drive(std::move(task), m_state);
    }

    bool isFinished() const { return m_state->finished; }

    // Processes events until the task has finished, then returns its value or
    // rethrows what it threw; throws std::runtime_error when it does not finish.
    T result()
    {
        if (!processEventsUntil([this] { return isFinished(); }))
            throw std::runtime_error("the task did not finish");
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    struct State
    {
        bool finished = false;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
    }

    std::shared_ptr<State> m_state;
};

} // namespace quorvel::test
