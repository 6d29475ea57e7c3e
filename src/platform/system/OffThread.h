#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace quorvel {

// The one way to take work off the main thread: runs `work` on Qt's global
// thread pool, and the awaiting coroutine resumes on its own thread with the
// result, or with the exception `work` threw, as it was thrown (a QFuture
// would wrap it in QUnhandledException). For file copies, audio probing,
// password hashing, image encoding and anything else that must not hold up
// the user interface.
//
// The exception travels as a value and is rethrown in a statement of its
// own: GCC 12 destroys temporaries of a co_await expression twice when the
// coroutine then ends with an exception.
template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> runOffThread(Work work)
{
    using Result = std::invoke_result_t<Work>;
    struct Outcome
    {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome.value);
}

} // namespace quorvel
