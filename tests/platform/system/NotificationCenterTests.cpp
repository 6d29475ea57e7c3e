/*
 * Checks how NotificationCenter routes a post: by name to the observers registered for it, with
 * the user info passed along. An observer ends through its id or with its context object, and may
 * end itself during a delivery. A post on the main thread calls its observers before it returns,
 * which is why most tests check right after it; a post from a worker waits for the main thread's
 * event loop.
 */
#include "platform/system/NotificationCenter.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace quorvel;

class NotificationCenterTest : public test::TestEnvironment
{
};

TEST_F(NotificationCenterTest, DeliversNameAndUserInfoToMatchingObserversOnly)
{
    NotificationCenter center;
    QVariantMap received;
    int others = 0;
    center.addObserver(QStringLiteral("AudioFileNotFound"), nullptr, [&](const QVariantMap &info) { received = info; });
    center.addObserver(QStringLiteral("app.focusSearch"), nullptr, [&](const QVariantMap &) { ++others; });

    center.post(QStringLiteral("AudioFileNotFound"), {{QStringLiteral("fileName"), QStringLiteral("a.m4a")}});

    EXPECT_EQ(received.value(QStringLiteral("fileName")).toString(), QStringLiteral("a.m4a"));
    EXPECT_EQ(others, 0);
}

TEST_F(NotificationCenterTest, RemovedObserversAndDestroyedContextsAreNotCalled)
{
    NotificationCenter center;
    int calls = 0;
    const auto id =
        center.addObserver(QStringLiteral("app.refreshLibrary"), nullptr, [&](const QVariantMap &) { ++calls; });
    auto context = std::make_unique<QObject>();
    center.addObserver(QStringLiteral("app.refreshLibrary"), context.get(), [&](const QVariantMap &) { ++calls; });

    center.removeObserver(id);
    // The second observer's id was not kept, so the end of its context is all that can remove it.
    context.reset();
    center.post(QStringLiteral("app.refreshLibrary"));

    EXPECT_EQ(calls, 0);
    // The entries must be gone, not merely skipped when posting.
    EXPECT_EQ(center.observerCount(QStringLiteral("app.refreshLibrary")), 0);
}

TEST_F(NotificationCenterTest, PostFromWorkerThreadIsDeliveredOnMainThread)
{
    NotificationCenter center;
    QThread *deliveredOn = nullptr;
    center.addObserver(QStringLiteral("app.importAudio"), nullptr,
                       [&](const QVariantMap &) { deliveredOn = QThread::currentThread(); });

    test::runOnPoolThread([&center] { center.post(QStringLiteral("app.importAudio")); });
    // The worker's post has only queued the call: this thread has not processed events since.
    EXPECT_EQ(deliveredOn, nullptr);
    ASSERT_TRUE(test::processEventsUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

TEST_F(NotificationCenterTest, ObserverMayRemoveItselfWhileBeingCalled)
{
    NotificationCenter center;
    int calls = 0;
    // Declared before the registration because the callback captures it by reference and reads the
    // value assigned once addObserver has returned.
    NotificationCenter::ObserverId id = 0;
    id = center.addObserver(QStringLiteral("app.toggleRecording"), nullptr, [&](const QVariantMap &) {
        ++calls;
        center.removeObserver(id);
    });
    center.post(QStringLiteral("app.toggleRecording"));
    // Had the removal during the first delivery been lost, this post would raise the count to 2.
    center.post(QStringLiteral("app.toggleRecording"));
    EXPECT_EQ(calls, 1);
}
