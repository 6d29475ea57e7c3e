#pragma once

#include "StoreInternals.h"

#include "StoreWorker.h"

#include <QCoreApplication>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace quorvel::store {

// Awaiting a StoreCall runs `work` on the store's worker and resumes the
// awaiting coroutine on the main thread (through the application's event
// loop) with its result, or rethrows what it threw.
template<typename Result>
class StoreCall
{
public:
    StoreCall(StoreWorker &worker, std::function<Result(StoreBackend &)> work)
        : m_worker(worker)
        , m_work(std::move(work))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_worker.post([this, awaiting] {
            try {
                if constexpr (std::is_void_v<Result>)
                    m_work(m_worker.backend());
                else
                    m_result.emplace(m_work(m_worker.backend()));
            } catch (...) {
                m_error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }

    Result await_resume()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_result);
    }

private:
    struct Nothing
    {
    };

    StoreWorker &m_worker;
    std::function<Result(StoreBackend &)> m_work;
    std::optional<std::conditional_t<std::is_void_v<Result>, Nothing, Result>> m_result;
    std::exception_ptr m_error;
};

} // namespace quorvel::store
