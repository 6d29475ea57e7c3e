/*
 * Tests the application's shell: what quitting does to a recording, the access rules, the
 * commands' notifications and the legal links. These pieces meet through shared objects (the
 * installed hooks, the document store, the notification center, the preferences), so a test sets
 * those up first and then looks at the effect.
 */
#include "app/MacAppDelegate.h"
#include "app/MacCommands.h"
#include "app/MacLegalLinks.h"
#include "app/QuorvelMacApp.h"
#include "app/RecordingManagerHooks.h"

#include "models/NotificationNames.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "platform/system/NotificationCenter.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class RecordingHooksTest : public test::TestEnvironment
{
protected:
    void TearDown() override
    {
        // The hooks outlive the test body, and the ones installed there refer to its local
        // variables. Left in place, they would be called with dead references.
        RecordingManagerHooks::installed() = {};
        TestEnvironment::TearDown();
    }
};

TEST_F(RecordingHooksTest, QuittingStopsARunningRecordingOnly)
{
    MacAppDelegate delegate;
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());

    // Nothing is installed: nothing to stop, nothing breaks.
    delegate.applicationWillTerminate();

    bool recording = false;
    int stops = 0;
    // The hook reads the flag by reference, so setting it later changes the answer without
    // installing the hook again.
    RecordingManagerHooks::installed().isRecording = [&] { return recording; };
    RecordingManagerHooks::installed().stopRecording = [&] { ++stops; };

    delegate.applicationWillTerminate();
    EXPECT_EQ(stops, 0);
    recording = true;
    delegate.applicationWillTerminate();
    EXPECT_EQ(stops, 1);
}

class ShellTest : public test::TestEnvironment
{
};

TEST_F(ShellTest, TheAppInstallsTheAccessRules)
{
    // The app object is made only for what its constructor does to the store; nothing is called on
    // it.
    QuorvelMacApp app(AppInfo::fromExecutableName(QStringLiteral("quorvel")));
    // Signed out, the store keeps every profile closed.
    const AppError error = test::errorOf(store::DocumentStore::shared().getDocument(QStringLiteral("users/someone")));
    EXPECT_EQ(error.code(), store::StoreError::PermissionDenied);
}

TEST_F(ShellTest, CommandsPostTheirNotifications)
{
    MacCommands commands;
    QStringList posted;
    for (const QString &name : {QString(NotificationNames::toggleRecording), QString(NotificationNames::importAudio),
                                QString(NotificationNames::focusSearch), QString(NotificationNames::refreshLibrary)}) {
        // The name is captured by value because the loop's list is gone by the time the
        // notification arrives; the result list outlives both loops and is captured by reference.
        NotificationCenter::shared().addObserver(name, nullptr, [&posted, name](const QVariantMap &userInfo) {
            EXPECT_TRUE(userInfo.isEmpty());
            posted.append(name);
        });
    }
    for (const QString &name : {commands.toggleRecording(), commands.importAudio(), commands.focusSearch(),
                                commands.refreshLibrary()})
        commands.postCommandNotification(name);
    // The written-out strings pin both the order and the spelling, so changing a name's constant
    // fails here. No events are processed in between: delivery happens during the post.
    EXPECT_EQ(posted, (QStringList{"mac.toggleRecording", "mac.importAudio", "mac.focusSearch", "mac.refreshLibrary"}));
}

TEST_F(ShellTest, LegalLinksLeaveOutAddressesThatAreNotWebAddresses)
{
    {
        // With no preference set, the links come from the defaults. The second object is made
        // after the preferences are written.
        MacLegalLinks links;
        EXPECT_EQ(links.privacyPolicyUrl().path(), QStringLiteral("/privacy-policy/"));
        EXPECT_EQ(links.termsOfUseUrl().scheme(), QStringLiteral("https"));
    }
    environment().preferences().setValue(QLatin1String(MacLegalLinks::privacyPolicyKey), QStringLiteral("not a link"));
    // This one parses as a URL, so being well formed is not enough: the scheme counts too.
    environment().preferences().setValue(QLatin1String(MacLegalLinks::termsOfUseKey), QStringLiteral("file:///etc/passwd"));
    MacLegalLinks links;
    EXPECT_TRUE(links.privacyPolicyUrl().isEmpty());
    EXPECT_TRUE(links.termsOfUseUrl().isEmpty());
    EXPECT_FALSE(links.open(links.privacyPolicyUrl()));
}

} // namespace
