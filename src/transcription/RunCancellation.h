#pragma once

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace quorvel {

// The Cancel button of one transcription run. Blocking work checks the
// flag (the engine, audio loading) or the stop token (exports); waits that
// cannot be stopped from here (an upload in flight) are left through
// unlessCancelled(), so a cancelled run ends at once. Main thread only,
// except the flag and the token, which any thread may read.
class RunCancellation : public QObject
{
    Q_OBJECT
public:
    explicit RunCancellation(QObject *parent = nullptr);

    void cancel();
    bool isCancelled() const { return m_flag->load(); }
    std::shared_ptr<std::atomic_bool> flag() const { return m_flag; }
    std::stop_token stopToken() const { return m_stop.get_token(); }

    // The result of `task`, or none as soon as the run is cancelled; the
    // task then goes on by itself and its result (or failure) is dropped.
    template<typename T>
    QCoro::Task<std::optional<T>> unlessCancelled(QCoro::Task<T> task);
    // The same for a task without a result: false when the run was cancelled first.
    QCoro::Task<bool> unlessCancelled(QCoro::Task<> task);

private:
    // One wait of unlessCancelled(): ended once, by its task or by cancel(),
    // whichever comes first; the waiting coroutine resumes from the event
    // loop, never inside the call that ended the wait.
    struct Wait
    {
        std::coroutine_handle<> waiting;
        bool ended = false;
    };
    // Holds the wait by plain pointer (the awaiting coroutine keeps it
    // alive): GCC 12 released a shared_ptr held by this braced awaiter
    // temporary once too often, freeing the wait while its task still ran.
    struct WaitEnd
    {
        Wait *wait;
        bool await_ready() const noexcept { return wait->ended; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiting = handle; }
        void await_resume() const noexcept { }
    };
    template<typename T>
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    template<typename T>
    static QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome, std::shared_ptr<Wait> wait);
    static void keepRunning(QCoro::Task<> task);
    static void end(const std::shared_ptr<Wait> &wait);
    std::shared_ptr<Wait> newWait();

    std::vector<std::weak_ptr<Wait>> m_waits;

    std::shared_ptr<std::atomic_bool> m_flag = std::make_shared<std::atomic_bool>(false);
    std::stop_source m_stop;
};

template<typename T>
QCoro::Task<> RunCancellation::settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome,
                                      std::shared_ptr<Wait> wait)
{
    try {
        outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    end(wait);
}

template<typename T>
QCoro::Task<std::optional<T>> RunCancellation::unlessCancelled(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    const std::shared_ptr<Wait> wait = newWait();
    keepRunning(settle(std::move(task), outcome, wait));
    co_await WaitEnd{wait.get()};
    if (!outcome->done)
        co_return std::nullopt;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(outcome->value);
}

} // namespace quorvel
