/*
 * Keeps a list of the open waits of a run, so that cancel() can end them while their tasks go on.
 * The flag is set before the list is emptied, and newWait() checks that flag, so a wait is either
 * in the list or already ended.
 */
#include "RunCancellation.h"

#include "platform/system/Detached.h"

#include <QCoreApplication>

namespace quorvel {

RunCancellation::RunCancellation(QObject *parent)
    : QObject(parent)
{
}

void RunCancellation::cancel()
{
    if (m_flag->exchange(true))
        return;
    m_stop.request_stop();
    for (const std::weak_ptr<Wait> &wait : std::exchange(m_waits, {})) {
        if (const std::shared_ptr<Wait> open = wait.lock())
            end(open);
    }
}

std::shared_ptr<RunCancellation::Wait> RunCancellation::newWait()
{
    auto wait = std::make_shared<Wait>();
    if (isCancelled())
        wait->ended = true;
    else
        m_waits.push_back(wait);
    // Finished waits are dropped here, so the list does not grow with each step of a long run.
    std::erase_if(m_waits, [](const std::weak_ptr<Wait> &entry) { return entry.expired(); });
    return wait;
}

void RunCancellation::end(const std::shared_ptr<Wait> &wait)
{
    if (wait->ended)
        return;
    wait->ended = true;
    // No handle is stored if the wait ends before its coroutine suspends; await_ready() then sees
    // ended and does not suspend.
    if (const std::coroutine_handle<> waiting = std::exchange(wait->waiting, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

namespace {

// Gives a task without a result a value, so that an empty optional can only mean cancelled.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

QCoro::Task<bool> RunCancellation::unlessCancelled(QCoro::Task<> task)
{
    auto waiting = unlessCancelled(finished(std::move(task)));
    const std::optional<bool> done = co_await std::move(waiting);
    co_return done.has_value();
}

void RunCancellation::keepRunning(QCoro::Task<> task)
{
    // settle() never throws: the label only matters if that ever changes.
    detached(std::move(task), QStringLiteral("A transcription step left by a cancelled run"));
}

} // namespace quorvel

#include "moc_RunCancellation.cpp"
