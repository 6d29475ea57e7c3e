/*
 * Checks how work passes between the main thread and the pool. A function given to runOffThread
 * runs elsewhere, the coroutine that awaits it goes on in the main thread, and an exception
 * reaches the awaiter with its own type. The small coroutines that succeed or fail are then
 * started through detached, where nobody awaits them and the captured log is where a failure
 * shows.
 */
#include "platform/system/AppError.h"
#include "platform/system/Detached.h"
#include "platform/system/LogCapture.h"
#include "platform/system/MainThread.h"
#include "platform/system/OffThread.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace quorvel;

namespace {

TEST(MainThreadTest, TellsTheApplicationThreadFromOthers)
{
    EXPECT_TRUE(isMainThread());
    bool onPlainThread = true;
    std::thread([&] { onPlainThread = isMainThread(); }).join();
    EXPECT_FALSE(onPlainThread);
    EXPECT_FALSE(test::runOnPoolThread([] { return isMainThread(); }));
}

int answerOffTheMainThread()
{
    // -1 stands for work that ran on the main thread, so one number carries both the result and
    // the place.
    return isMainThread() ? -1 : 42;
}

// Where the work ran and where the awaiting coroutine went on.
QCoro::Task<std::pair<int, bool>> awaitOffThreadWork()
{
    auto work = runOffThread(&answerOffTheMainThread);
    const int answer = co_await std::move(work);
    co_return std::pair{answer, isMainThread()};
}

TEST(OffThreadTest, WorksOffTheMainThreadAndResumesOnIt)
{
    const auto [answer, resumedOnMain] = test::runTask(awaitOffThreadWork());
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(resumedOnMain);
}

void failWithAppError()
{
    throw AppError(QStringLiteral("Disk"), 28, QStringLiteral("No space left."));
}

int failWithRuntimeError()
{
    throw std::runtime_error("broken pipe");
}

TEST(OffThreadTest, RethrowsWhatTheWorkThrewAsItWasThrown)
{
    const AppError error = test::errorOf(runOffThread(&failWithAppError));
    EXPECT_EQ(error.domain(), QStringLiteral("Disk"));
    EXPECT_EQ(error.code(), 28);
    // Not wrapped in QUnhandledException, as a QFuture would.
    EXPECT_THROW(test::runTask(runOffThread(&failWithRuntimeError)), std::runtime_error);
}

QCoro::Task<> succeed()
{
    co_return;
}

// The co_return after the throw is never reached, but it makes this a coroutine. Without it the
// exception would leave the plain call and not go into the task that detached receives.
QCoro::Task<> failNow()
{
    throw AppError(QStringLiteral("Store"), 7, QStringLiteral("The document is locked."));
    co_return;
}

QCoro::Task<> failAfterWork()
{
    auto work = runOffThread(&failWithRuntimeError);
    co_await std::move(work);
}

TEST(DetachedTest, LogsAFailureOnceAndASuccessNot)
{
    struct Case
    {
        QCoro::Task<> (*start)();
        QStringList expected;
    };
    const Case cases[] = {
        {&succeed, {}},
        {&failNow, {"Saving failed: The document is locked."}},
        {&failAfterWork, {"Saving failed: broken pipe"}},
    };
    for (const Case &testCase : cases) {
        // A fresh capture for each case keeps an earlier line from ending this wait at once. A
        // success never meets the condition, so its wait can only run out and gets a limit of 1
        // instead of 3000.
        LogCapture log;
        detached(testCase.start(), QStringLiteral("Saving"));
        // The failure that comes off the pool arrives with the event loop.
        test::processEventsUntil([&] { return !log.lines().isEmpty(); }, testCase.expected.isEmpty() ? 1 : 3000);
        EXPECT_EQ(log.lines(), testCase.expected);
    }
}

} // namespace
