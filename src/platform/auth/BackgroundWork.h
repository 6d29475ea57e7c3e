#pragma once

#include <QFuture>
#include <QUnhandledException>
#include <QtConcurrent>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <type_traits>

namespace quorvel {

// Runs `work` on Qt's thread pool and resumes the awaiting coroutine on its
// own thread with the result. What `work` throws is rethrown there as it was
// thrown (QtConcurrent would otherwise wrap it in QUnhandledException).
template<typename Work>
auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    QFuture<Result> future = QtConcurrent::run(std::move(work));
    try {
        if constexpr (std::is_void_v<Result>)
            co_await future;
        else
            co_return co_await future;
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace quorvel
