#include "platform/system/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace quorvel {
namespace {

// The signals `termination` delivers while events are processed, until one
// came or a generous deadline passed (it comes within one turn of the loop).
QList<int> deliveredSignals(TerminationSignals &termination)
{
    QList<int> delivered;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &termination,
                     [&delivered](int signalNumber) { delivered.append(signalNumber); });
    QDeadlineTimer deadline(10'000);
    while (delivered.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return delivered;
}

TEST(TerminationSignalsTest, TermAndIntReachTheEventLoopAsARequestToQuit)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        TerminationSignals termination;
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_EQ(deliveredSignals(termination), QList<int>{signalNumber});
    }
}

TEST(TerminationSignalsTest, TheDefaultActionComesBackWhenItEnds)
{
    {
        TerminationSignals termination;
    }
    struct sigaction current = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
} // namespace quorvel
