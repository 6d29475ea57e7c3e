#pragma once

#include <QString>

#include <qcorotask.h>

namespace quorvel {

// Starts `task` with nobody awaiting it. A task nobody awaits would drop an
// exception escaping it without a trace; here it is logged as
// "<what> failed: <reason>". Every fire-and-forget start goes through this.
void detached(QCoro::Task<> task, const QString &what);

// The task's result, if any, is of no use to anyone.
template<typename T>
QCoro::Task<> withoutResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// detached() for a task with a result nobody needs.
template<typename T>
void detached(QCoro::Task<T> task, const QString &what)
{
    detached(withoutResult(std::move(task)), what);
}

} // namespace quorvel
