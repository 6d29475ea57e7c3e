/*
 * Drives ManualClock by hand, so timers and sleeping coroutines are checked without real waiting.
 * A test starts its timers or sleep first and then calls advance, which delivers whatever falls
 * due before it returns. The expectations that follow rely on this, as no event loop is run in
 * between.
 */
#include "platform/system/ClockTimer.h"
#include "platform/system/ManualClock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

TEST(ManualClockTest, FiresTimersInDueOrderWhileAdvancing)
{
    ManualClock clock;
    QObject owner;
    QStringList fired;
    auto *fast = clock.createTimer(&owner);
    auto *slow = clock.createTimer(&owner);
    slow->setSingleShot(true);
    QObject::connect(fast, &ClockTimer::timeout, [&] { fired << QStringLiteral("fast"); });
    QObject::connect(slow, &ClockTimer::timeout, [&] { fired << QStringLiteral("slow"); });
    fast->start(1000ms);
    slow->start(2500ms);

    clock.advance(999ms);
    EXPECT_TRUE(fired.isEmpty());
    // The total is now 4000 ms: fast is due at 1000, 2000, 3000 and 4000, slow at 2500. One long
    // step must yield all five in that order, including the one due exactly at its end.
    clock.advance(3001ms);
    EXPECT_EQ(fired, (QStringList{"fast", "fast", "slow", "fast", "fast"}));
    EXPECT_FALSE(slow->isActive());
    EXPECT_EQ(clock.activeTimerCount(), 1);
}

TEST(ManualClockTest, TimeMovesOnlyWhenAdvanced)
{
    ManualClock clock;
    const auto start = clock.now();
    clock.advance(1500ms);
    EXPECT_EQ(clock.now() - start, 1500ms);
    // The clock starts from a fixed wall time of 1767603600 s, and the 1.5 s step moves both
    // readings alike.
    EXPECT_DOUBLE_EQ(clock.secondsSince1970(), 1767603601.5);
}

TEST(ManualClockTest, StoppedOrDestroyedTimersDoNotFire)
{
    ManualClock clock;
    int count = 0;
    auto *stopped = clock.createTimer(nullptr);
    QObject::connect(stopped, &ClockTimer::timeout, [&] { ++count; });
    stopped->start(100ms);
    stopped->stop();
    {
        std::unique_ptr<ClockTimer> destroyed(clock.createTimer(nullptr));
        QObject::connect(destroyed.get(), &ClockTimer::timeout, [&] { ++count; });
        destroyed->start(100ms);
    }
    clock.advance(1s);
    EXPECT_EQ(count, 0);
    // Created without a parent, so the test owns it.
    delete stopped;
}

TEST(ManualClockTest, SleepingCoroutineWakesWhenClockPassesItsDelay)
{
    ManualClock clock;
    bool woke = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that outlives the task.
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await clock.sleep(300ms);
        woke = true;
    };
    auto task = sleeper();
    clock.advance(299ms);
    EXPECT_FALSE(woke);
    clock.advance(1ms);
    EXPECT_TRUE(woke);
}

TEST(ManualClockTest, ZeroSleepCompletesAtOnce)
{
    ManualClock clock;
    // The clock is not advanced here, so a zero sleep that waited for it would never finish.
    test::runTask(clock.sleep(0ms));
    SUCCEED();
}
