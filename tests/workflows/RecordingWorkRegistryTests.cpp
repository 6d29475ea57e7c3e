// The session's registry of recording work: kept while held or busy, let go
// once released and idle, ended with its session.

#include "WorkflowGraph.h"
#include "support/WithServices.h"

#include "models/Recording.h"
#include "models/RecordingSource.h"
#include "platform/store/DocumentStore.h"
#include "services/StoreAccessRules.h"
#include "support/RunTask.h"
#include "workflows/RecordingWork.h"
#include "workflows/RecordingWorkRegistry.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The id is what the registry finds a work by, and the file name is what its list of running work
// shows: "alpha" becomes "alpha.m4a".
RecordingSource recordingNamed(const QString &id)
{
    Recording recording;
    recording.id = id;
    recording.fileName = id + QStringLiteral(".m4a");
    return RecordingSource::local(recording);
}

// Signs Ada up before each test, so the registry under test belongs to a session and its works
// carry that session.
class RecordingWorkRegistryTest : public test::WithServices<test::WorkflowGraph>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        installAccessRules(services().store());
        ASSERT_TRUE(signUpAda());
    }

    // Asked for anew at each use, because signing out destroys the session's registry and a kept
    // reference would dangle.
    RecordingWorkRegistry &registry() { return services().workflows().registry(); }

    // Lets the registry look at what changed, and what it let go be deleted.
    static void settle()
    {
        QCoreApplication::processEvents();
        // processEvents() called outside a running event loop leaves deferred deletions pending.
        // They are delivered here, for all receivers, or the tests' QPointers would not turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(RecordingWorkRegistryTest, AWorkIsKeptWhileHeldOrBusyAndLetGoOnceReleasedAndIdle)
{
    QObject window;
    // The QPointer turns null once the work is deleted, which is how these tests see that it was
    // let go without keeping it alive themselves.
    QPointer<RecordingWork> work = &registry().hold(recordingNamed(QStringLiteral("alpha")), &window);
    EXPECT_EQ(&registry().hold(recordingNamed(QStringLiteral("alpha")), &window), work.data())
        << "one work per recording";
    EXPECT_EQ(work->session(), services().sessions().session());
    EXPECT_EQ(registry().count(), 1);

    work->beginLoading();
    registry().release(work, &window);
    settle();
    ASSERT_TRUE(work) << "busy, it runs on without a window";
    EXPECT_EQ(registry().find(QStringLiteral("alpha")), work.data());
    EXPECT_EQ(registry().runningWork(), QStringList{QStringLiteral("Waiting for the AI's answer about “alpha.m4a”")});

    work->endLoading();
    settle();
    EXPECT_FALSE(work) << "idle and released, it is let go";
    EXPECT_EQ(registry().count(), 0);
    EXPECT_TRUE(registry().runningWork().isEmpty());
}

TEST_F(RecordingWorkRegistryTest, EveryHolderKeepsTheWorkAndAHolderDestroyedLetsGoOfIt)
{
    QObject window;
    auto analysisWindow = std::make_unique<QObject>();
    QPointer<RecordingWork> work = &registry().hold(recordingNamed(QStringLiteral("alpha")), &window);
    // This overload takes an existing work and adds a second holder to it.
    registry().hold(*work, analysisWindow.get());

    registry().release(work, &window);
    settle();
    ASSERT_TRUE(work) << "the analysis window still holds it";
    // The holder is destroyed without a release() call; its end alone must drop the last hold.
    analysisWindow.reset();
    settle();
    EXPECT_FALSE(work);
}

TEST_F(RecordingWorkRegistryTest, TheSessionsWorkEndsWithItAndTheNextSessionStartsAfresh)
{
    QObject window;
    QPointer<RecordingWork> work = &registry().hold(recordingNamed(QStringLiteral("alpha")), &window);
    work->beginLoading();
    // Watches the registry itself, which must go with its session and not merely be emptied.
    QPointer<RecordingWorkRegistry> first = &registry();

    services().auth().signOut();
    ASSERT_TRUE(test::processEventsUntil([&] { return !work; })) << "signing out ends what runs";
    EXPECT_FALSE(first);
    EXPECT_EQ(registry().count(), 0);
    // With nobody signed in a registry still hands out works, but they have no session.
    RecordingWork &signedOut = registry().hold(recordingNamed(QStringLiteral("alpha")), &window);
    EXPECT_EQ(signedOut.session(), nullptr);
}

} // namespace
} // namespace quorvel
