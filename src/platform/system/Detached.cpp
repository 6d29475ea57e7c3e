#include "Detached.h"

#include "AppError.h"
#include "ConsoleLog.h"

#include <exception>

namespace quorvel {

namespace {

QString reasonOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &appError) {
        return appError.description();
    } catch (const std::exception &other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

QCoro::Task<> awaitAndLog(QCoro::Task<> task, QString what)
{
    std::exception_ptr error;
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        ConsoleLog::write(QStringLiteral("%1 failed: %2").arg(what, reasonOf(error)));
}

} // namespace

void detached(QCoro::Task<> task, const QString &what)
{
    // The returned task is dropped on purpose: its frame lives on until the
    // awaited task ends, then frees itself.
    awaitAndLog(std::move(task), what);
}

} // namespace quorvel
