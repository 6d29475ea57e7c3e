// Leaving a wait when the run is cancelled: the awaiting coroutine resumes at
// once, and the task left behind may end much later without harm.

#include "platform/system/AppError.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"
#include "transcription/RunCancellation.h"

#include <qcorosignal.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Ends when `gate` gets a name: with that name, or failing when it is "fail".
QCoro::Task<QString> gated(QObject *gate)
{
    co_await qCoro(gate, &QObject::objectNameChanged);
    const QString name = gate->objectName();
    if (name == QStringLiteral("fail"))
        throw AppError(QStringLiteral("Test"), 1, QStringLiteral("refused"));
    co_return name;
}

} // namespace

TEST(RunCancellationTest, AWaitGivesTheTaskOutcomeWhenNotCancelled)
{
    RunCancellation cancellation;
    QObject gate;
    StartedTask<std::optional<QString>> waiting(cancellation.unlessCancelled(gated(&gate)));
    gate.setObjectName(QStringLiteral("done"));
    EXPECT_EQ(waiting.result(), QStringLiteral("done"));

    QObject failingGate;
    StartedTask<std::optional<QString>> failing(cancellation.unlessCancelled(gated(&failingGate)));
    failingGate.setObjectName(QStringLiteral("fail"));
    EXPECT_THROW(failing.result(), AppError);
}

// The task outlives the coroutine that waited for it (and everything that
// coroutine held); its late end is dropped. Run under the address sanitizer,
// this caught a wait freed while the task still pointed at it.
TEST(RunCancellationTest, ATaskLeftByACancelledRunEndsLaterWithoutHarm)
{
    RunCancellation cancellation;
    QObject answering, failing;
    StartedTask<std::optional<QString>> first(cancellation.unlessCancelled(gated(&answering)));
    StartedTask<bool> second(cancellation.unlessCancelled([](QObject *gate) -> QCoro::Task<> {
        co_await gated(gate);
    }(&failing)));
    cancellation.cancel();
    EXPECT_EQ(first.result(), std::nullopt);
    EXPECT_FALSE(second.result());

    answering.setObjectName(QStringLiteral("late"));
    failing.setObjectName(QStringLiteral("fail"));
    QCoreApplication::processEvents();

    // A wait begun after the cancellation ends at once.
    QObject never;
    StartedTask<std::optional<QString>> third(cancellation.unlessCancelled(gated(&never)));
    EXPECT_EQ(third.result(), std::nullopt);
    never.setObjectName(QStringLiteral("late"));
    QCoreApplication::processEvents();
}
