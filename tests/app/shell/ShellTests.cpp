/*
 * Checks the parts of the application around its main window: command-line answers, quitting, the
 * application object's setup and teardown, menu commands and legal links. Two tests build a whole
 * QuorvelApp and look at its own services; the others drive a single object and observe it through
 * a recorder script, notification observers or a replaced URL opener. Where one function maps
 * inputs to outputs, a table of cases holds both, and the failing input is printed with the check.
 */
#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/CommandLineAnswer.h"
#include "app/shell/Commands.h"
#include "app/shell/QuorvelApp.h"
#include "app/signin/LegalLinksModel.h"
#include "support/WithServices.h"

#include "fakes/ScriptedAudioRecorder.h"
#include "models/NotificationNames.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quorvel;

namespace {

// Adds nothing to its base; it gives these tests a suite name along with services() and
// environment().
class ShellTest : public test::WithServices<AppServices>
{
};

// --help and --version answer on the terminal in both editions; anything
// else opens the window as before.
TEST(CommandLineAnswerTest, HelpAndVersionAnswerAndAnythingElseOpensTheWindow)
{
    const AppInfo meeting(AppInfo::Edition::Meeting);
    const AppInfo lecture(AppInfo::Edition::Lecture);
    struct Case
    {
        QStringList arguments;
        AppInfo edition;
        const char *startsWith; // none: the window opens
    } cases[] = {
        {{"/usr/bin/quorvel", "--help"}, meeting, "Usage: quorvel [OPTION]\nRecords meetings"},
        {{"lectorix", "-h"}, lecture, "Usage: lectorix [OPTION]\nRecords lectures"},
        {{"quorvel", "--version"}, meeting, "Quorvel "},
        {{"/usr/bin/lectorix", "-v"}, lecture, "Lectorix "},
        {{"quorvel"}, meeting, nullptr},
        {{"quorvel", "--unknown"}, meeting, nullptr},
        {{}, meeting, nullptr},
    };
    // The last row has no arguments at all, not even a program name, so of() must cope with an
    // empty list.
    for (const Case &c : cases) {
        const std::optional<QString> answer = CommandLineAnswer::of(c.arguments, c.edition);
        const std::string asked = c.arguments.join(' ').toStdString();
        // Rows without an expected text end here, since the checks below dereference the answer.
        if (!c.startsWith) {
            EXPECT_FALSE(answer) << asked;
            continue;
        }
        ASSERT_TRUE(answer) << asked;
        EXPECT_TRUE(answer->startsWith(QString::fromUtf8(c.startsWith))) << asked << ": " << answer->toStdString();
        EXPECT_TRUE(answer->endsWith(QLatin1Char('\n'))) << asked;
    }
    // The table compares only the beginning; this compares the whole text. If version() were 1.2,
    // the answer would have to be "Quorvel 1.2" and a line break. The dereference is covered by
    // the same arguments having passed the ASSERT in the table.
    EXPECT_EQ(*CommandLineAnswer::of({"quorvel", "--version"}, meeting),
              QStringLiteral("Quorvel %1\n").arg(CommandLineAnswer::version()));
    // An empty version would still pass the comparison above, as both sides would lack it.
    EXPECT_FALSE(CommandLineAnswer::version().isEmpty());
}

TEST_F(ShellTest, QuittingStopsARunningRecordingOnly)
{
    // Shared with the recorder that the factory makes, so the test can count stop calls on a
    // recorder it never holds itself.
    auto script = std::make_shared<test::RecorderScript>();
    RecordingManager recordings(services().notifications(), test::ScriptedAudioRecorder::factory(script));
    AppDelegate delegate(recordings);
    // True is Qt's default too; the check makes sure that creating the delegate leaves it on, so
    // closing the last window still quits.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    delegate.applicationWillTerminate();
    EXPECT_EQ(script->stopCalls, 0);

    recordings.startRecording();
    ASSERT_TRUE(recordings.isRecording());
    // The recording has to be stopped by the time this returns, as no events run before the next
    // two checks. Only the save may finish later, which is why the test then waits for the list.
    delegate.applicationWillTerminate();
    EXPECT_FALSE(recordings.isRecording());
    EXPECT_EQ(script->stopCalls, 1);
    // The save finishes and lists the recording.
    ASSERT_TRUE(test::processEventsUntil([&] { return !recordings.recordings().isEmpty(); }));
}

TEST_F(ShellTest, TheAppInstallsTheAccessRules)
{
    // The request below goes through this object's services rather than the fixture's, because the
    // rules under test are the ones it installs.
    QuorvelApp app(AppInfo::fromExecutableName(QStringLiteral("quorvel")));
    // Signed out, the store keeps every profile closed.
    const AppError error = test::errorOf(app.services().store().getDocument(QStringLiteral("users/someone")));
    EXPECT_EQ(error.code(), store::StoreError::PermissionDenied);
}

TEST_F(ShellTest, DestroyingTheAppEndsItsStoreAccountsAndSecrets)
{
    auto app = std::make_unique<QuorvelApp>(AppInfo::fromExecutableName(QStringLiteral("quorvel")));
    AppServices &services = app->services();
    // Taken while the services still exist, as the reference above dangles after reset(). A
    // QPointer becomes null when its object is destroyed, which a plain pointer could not show.
    const std::vector<QPointer<QObject>> backends{&services.store(), &services.authClient(), &services.secrets()};
    app.reset();
    // Gone with the application object, not at static destruction.
    for (const QPointer<QObject> &backend : backends)
        EXPECT_FALSE(backend);
}

TEST_F(ShellTest, CommandsPostTheirNotifications)
{
    Commands commands;
    commands.setServices(&services());
    QStringList posted;
    for (const QString &name : {QString(NotificationNames::toggleRecording), QString(NotificationNames::importAudio),
                                QString(NotificationNames::focusSearch), QString(NotificationNames::refreshLibrary)}) {
        // The name is captured by value because the loop variable is gone by the time a
        // notification arrives.
        services().notifications().addObserver(name, nullptr, [&posted, name](const QVariantMap &userInfo) {
            EXPECT_TRUE(userInfo.isEmpty());
            posted.append(name);
        });
    }
    for (const QString &name :
         {commands.toggleRecording(), commands.importAudio(), commands.focusSearch(), commands.refreshLibrary()})
        commands.postCommandNotification(name);
    // Observers were added under the NotificationNames constants but the posts used the names from
    // Commands, so a mismatch would leave a gap here. The exact list also shows that each command
    // posts once, in order, and before postCommandNotification() returns.
    EXPECT_EQ(posted, (QStringList{"app.toggleRecording", "app.importAudio", "app.focusSearch", "app.refreshLibrary"}));
}

TEST_F(ShellTest, MenuRowsShowShortcutsAsThisPlatformWritesThem)
{
    Commands commands;
    // The third row shows that case and modifier order do not matter: "shift+ctrl+i" comes out as
    // "Ctrl+Shift+I".
    const struct
    {
        const char *shortcut;
        const char *text;
    } cases[] = {
        {"Ctrl+N", "Ctrl+N"},
        {"Ctrl+Shift+I", "Ctrl+Shift+I"},
        {"shift+ctrl+i", "Ctrl+Shift+I"},
        {"Ctrl+,", "Ctrl+,"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commands.shortcutText(QLatin1String(c.shortcut)), QLatin1String(c.text)) << c.shortcut;
}

TEST_F(ShellTest, LegalLinksLeaveOutAddressesThatAreNotWebAddresses)
{
    {
        // The built-in addresses are read by a model that is gone before the preferences change; a
        // second model made afterwards sees the stored values.
        LegalLinksModel links;
        EXPECT_EQ(links.privacyPolicyUrl().path(), QStringLiteral("/privacy-policy/"));
        EXPECT_EQ(links.termsOfUseUrl().scheme(), QStringLiteral("https"));
    }
    // Two different reasons for refusal: the first value has no scheme, while the second is a
    // well-formed address whose file scheme would open something local instead of a web page.
    environment().preferences().setValue(QLatin1String(LegalLinksModel::privacyPolicyKey),
                                         QStringLiteral("not a link"));
    environment().preferences().setValue(QLatin1String(LegalLinksModel::termsOfUseKey),
                                         QStringLiteral("file:///etc/passwd"));
    LegalLinksModel links;
    EXPECT_TRUE(links.privacyPolicyUrl().isEmpty());
    EXPECT_TRUE(links.termsOfUseUrl().isEmpty());
    EXPECT_FALSE(links.open(links.privacyPolicyUrl()));
}

TEST_F(ShellTest, ALinkNoBrowserCouldShowRaisesTheAlert)
{
    LegalLinksModel links;
    QList<QUrl> asked;
    // Captured by reference, so setting it to true further down makes the same opener succeed.
    bool browserStarts = false;
    links.setUrlOpener([&](const QUrl &url) {
        asked.append(url);
        return browserStarts;
    });

    EXPECT_FALSE(links.open(QUrl()));
    EXPECT_TRUE(asked.isEmpty()); // nothing to open, nothing to tell
    EXPECT_FALSE(links.isAlertPresented());

    // The opener is asked once and reports failure; that, unlike the empty address before, raises
    // the alert with the address in its text.
    EXPECT_FALSE(links.open(links.termsOfUseUrl()));
    EXPECT_EQ(asked, QList<QUrl>{links.termsOfUseUrl()});
    EXPECT_TRUE(links.isAlertPresented());
    EXPECT_EQ(links.alertMessage(),
              QStringLiteral("No web browser could open this address:\n%1").arg(links.termsOfUseUrl().toString()));

    links.setAlertPresented(true); // presenting again changes nothing
    EXPECT_TRUE(links.isAlertPresented());
    // Dismissed before the successful attempt, so the last check shows that opening a page raises
    // no new alert.
    links.setAlertPresented(false);
    EXPECT_FALSE(links.isAlertPresented());

    browserStarts = true;
    EXPECT_TRUE(links.open(links.privacyPolicyUrl()));
    EXPECT_FALSE(links.isAlertPresented());
}

} // namespace
