// Leaving a wait when the run is cancelled: the awaiting coroutine resumes at
// once, and the task left behind may end much later without harm.

#include "platform/system/AppError.h"
#include "support/Gate.h"
#include "support/RunTask.h"
#include "transcription/RunCancellation.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Ends with `answer` once `gate` opens, failing when the answer is "fail".
QCoro::Task<QString> gated(test::Gate *gate, QString answer)
{
    co_await *gate;
    if (answer == QStringLiteral("fail"))
        throw AppError(QStringLiteral("Test"), 1, QStringLiteral("refused"));
    co_return answer;
}

QCoro::Task<> gatedWithoutResult(test::Gate *gate, QString answer)
{
    auto waiting = gated(gate, std::move(answer));
    co_await std::move(waiting);
}

} // namespace

TEST(RunCancellationTest, AWaitGivesTheTaskOutcomeWhenNotCancelled)
{
    RunCancellation cancellation;
    test::Gate answering, failing;
    StartedTask<std::optional<QString>> waiting(
        cancellation.unlessCancelled(gated(&answering, QStringLiteral("done"))));
    StartedTask<std::optional<QString>> refused(cancellation.unlessCancelled(gated(&failing, QStringLiteral("fail"))));
    answering.open();
    failing.open();
    EXPECT_EQ(waiting.result(), QStringLiteral("done"));
    EXPECT_THROW(refused.result(), AppError);
}

// The task outlives the coroutine that waited for it (and everything that
// coroutine held); its late end is dropped. Run under the address sanitizer,
// this caught a wait freed while the task still pointed at it.
TEST(RunCancellationTest, ATaskLeftByACancelledRunEndsLaterWithoutHarm)
{
    RunCancellation cancellation;
    test::Gate answering, failing, never;
    StartedTask<std::optional<QString>> first(cancellation.unlessCancelled(gated(&answering, QStringLiteral("late"))));
    StartedTask<bool> second(cancellation.unlessCancelled(gatedWithoutResult(&failing, QStringLiteral("fail"))));
    cancellation.cancel();
    EXPECT_EQ(first.result(), std::nullopt);
    EXPECT_FALSE(second.result());

    answering.open();
    failing.open();
    QCoreApplication::processEvents();

    // A wait begun after the cancellation ends at once.
    StartedTask<std::optional<QString>> third(cancellation.unlessCancelled(gated(&never, QStringLiteral("late"))));
    EXPECT_EQ(third.result(), std::nullopt);
    never.open();
    QCoreApplication::processEvents();
}
