#pragma once

#include <QObject>
#include <QPointer>

#include <qcorosignal.h>
#include <qcorotask.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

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

signals:
    // Sent on cancel and whenever a task awaited through unlessCancelled() ends.
    void changed();

private:
    template<typename T>
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    template<typename T>
    static QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome,
                                QPointer<RunCancellation> notify);
    static void keepRunning(QCoro::Task<> task);

    std::shared_ptr<std::atomic_bool> m_flag = std::make_shared<std::atomic_bool>(false);
    std::stop_source m_stop;
};

template<typename T>
QCoro::Task<> RunCancellation::settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome,
                                      QPointer<RunCancellation> notify)
{
    try {
        outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (notify)
        emit notify->changed();
}

template<typename T>
QCoro::Task<std::optional<T>> RunCancellation::unlessCancelled(QCoro::Task<T> task)
{
    QPointer<RunCancellation> self(this);
    auto outcome = std::make_shared<Outcome<T>>();
    keepRunning(settle(std::move(task), outcome, self));
    while (!outcome->done && self && !self->isCancelled()) {
        auto change = qCoro(self.data(), &RunCancellation::changed);
        co_await change;
    }
    if (!outcome->done)
        co_return std::nullopt;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(outcome->value);
}

} // namespace quorvel
