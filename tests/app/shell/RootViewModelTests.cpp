/*
 * Checks which screen the root view model settles on after its start task, given the data an
 * earlier run left behind. A test first writes an account, a profile or a damaged file through
 * backends of its own, then lets the fixture's services open the same folder and reads the view's
 * content. The order matters: services() has to come after that writing, or after endServices()
 * has dropped the previous set, because the outcome depends on what a new client finds.
 */
#include "app/shell/AppServices.h"
#include "app/shell/RootViewModel.h"
#include "support/WithServices.h"

#include "services/AuthService.h"
#include "services/UserService.h"

#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "support/PlatformBackends.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvel;

namespace {

class RootViewModelTest : public test::WithServices<AppServices>
{
protected:
    // A root view as the window shows it: started, and its start task done.
    std::unique_ptr<RootViewModel> startedRootView()
    {
        auto view = std::make_unique<RootViewModel>();
        view->setServices(&services());
        // Setting the services must not pick a screen yet; that is left to the start task run
        // next.
        EXPECT_EQ(view->content(), RootViewModel::Content::Checking);
        test::runTask(view->start());
        return view;
    }

    // Signs up ada in an earlier run of the app, which also stores `profile`
    // as hers unless it is none; this run's services start after it.
    static void signUpAdaInAnEarlierRun(std::optional<store::Map> profile, const QString &name = QString())
    {
        // Lives only for this call, so its store and client are gone before the test asks for this
        // run's services.
        test::PlatformBackends earlierRun;
        const AuthUser ada = test::runTask(
            earlierRun.authClient().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1"), name));
        // The document is named after the uid, which is known only once createUser() has finished.
        // With std::nullopt the account exists without a users/ document.
        if (profile)
            test::runTask(earlierRun.store().setDocument(QStringLiteral("users/") + ada.uid, *profile));
    }
};

TEST_F(RootViewModelTest, NobodySignedInShowsTheSignInScreen)
{
    const auto view = startedRootView();
    EXPECT_FALSE(view->isCheckingSession());
    EXPECT_EQ(view->content(), RootViewModel::Content::SignIn);
}

TEST_F(RootViewModelTest, ASignedInAccountWithItsProfileGoesStraightToTheLibrary)
{
    signUpAdaInAnEarlierRun(
        store::Map{{"isAI", false}, {"fullName", "Ada"}, {"email", "ada@example.org"}, {"phoneNumber", ""}});

    const auto view = startedRootView();
    EXPECT_EQ(view->content(), RootViewModel::Content::Library);

    // Signing out anywhere brings the sign-in screen back.
    services().authClient().signOut();
    // No events are processed after signOut(), so the view has to follow it at once.
    EXPECT_EQ(view->content(), RootViewModel::Content::SignIn);
}

TEST_F(RootViewModelTest, AnAccountWithoutProfileGetsItBackAndGoesToTheLibrary)
{
    signUpAdaInAnEarlierRun(std::nullopt, QStringLiteral("Ada"));
    const auto view = startedRootView();
    EXPECT_EQ(view->content(), RootViewModel::Content::Library);
    // No profile was stored, so the name can only come from the one given to createUser().
    EXPECT_EQ(services().users().currentUserName(), QStringLiteral("Ada"));
}

TEST_F(RootViewModelTest, AProfileThatCannotBeReadShowsTheSignInScreenWithTheReason)
{
    // isAI is text here, where a readable profile has a bool. Unlike a missing profile this one is
    // not replaced: the start ends signed out of the library, with an error naming the field.
    signUpAdaInAnEarlierRun(store::Map{{"isAI", "no"}});

    const auto view = startedRootView();
    EXPECT_EQ(view->content(), RootViewModel::Content::SignIn);
    EXPECT_TRUE(services().auth().showError());
    EXPECT_TRUE(services().auth().errorDescription().contains(QStringLiteral("isAI")))
        << services().auth().errorDescription().toStdString();
}

// Files as a previous run left them, before this run's client looks at them.
class StartupReportTest : public RootViewModelTest
{
protected:
    QString storeFile() { return environment().paths().storeDatabaseFile(); }
    QString sessionFile() const { return dataFolder() + QLatin1Char('/') + QLatin1String(AuthClient::sessionFileName); }

    void previousRun(bool signedIn)
    {
        // A local client, so it is destroyed before the caller empties or deletes the store file
        // it works on.
        AuthClient client(storeFile(), dataFolder());
        test::runTask(client.createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
        if (!signedIn)
            client.signOut();
    }
};

TEST_F(StartupReportTest, TroubleWithTheStoredDataIsReportedWithTheFilesPath)
{
    const struct
    {
        const char *name;
        bool signedIn;
        bool emptied;       // else deleted
        const char *report; // empty: none
    } cases[] = {
        {"signed in, file emptied", true, true, "Quorvel could not open its data at %1: the file is empty."},
        {"signed in, file deleted", true, false,
         "Quorvel could not open its data at %1: the file is missing, although you were signed in."},
        {"signed out, file deleted", false, false, ""}, // as on the first run
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        previousRun(c.signedIn);
        // Each case deletes the file first. For an emptied one, opening it with WriteOnly then
        // creates it again with zero bytes, and the temporary QFile closes it at the end of that
        // statement.
        QFile::remove(storeFile());
        if (c.emptied) {
            ASSERT_TRUE(QFile(storeFile()).open(QIODevice::WriteOnly));
        }
        // Drops the services of the round before; otherwise the view would get a client that never
        // looked at the file as it is now.
        endServices();

        auto view = startedRootView();
        EXPECT_EQ(view->content(), RootViewModel::Content::SignIn);
        EXPECT_EQ(view->startupReport(), QString::fromUtf8(c.report).arg(storeFile()));
        // The first character decides: 'Q' means a report is presented, the terminator of an empty
        // literal means none.
        EXPECT_EQ(view->isStartupReportPresented(), *c.report != 0);
        view->dismissStartupReport();
        EXPECT_FALSE(view->isStartupReportPresented());
        // Every round signs up the same address, so this round's store and session must not be
        // there when the next one calls createUser().
        QFile::remove(storeFile());
        QFile::remove(sessionFile());
    }
}

TEST_F(StartupReportTest, TheReportNamesTheEdition)
{
    // Set before the services are made, so that the report they lead to carries this edition's
    // name.
    useEdition(AppInfo::Edition::Lecture);
    previousRun(true);
    QFile::remove(storeFile());
    endServices();
    const auto view = startedRootView();
    EXPECT_TRUE(view->startupReport().startsWith(QStringLiteral("Lectorix could not open its data at ")))
        << view->startupReport().toStdString();
}

TEST_F(RootViewModelTest, TheStartTaskRunsOnce)
{
    RootViewModel view;
    view.setServices(&services());
    // Both calls come before any event is processed, and neither hands the test a task to wait
    // for, so it processes events until the session check is over.
    view.appear();
    view.appear();
    ASSERT_TRUE(test::processEventsUntil([&] { return !view.isCheckingSession(); }));
    EXPECT_EQ(view.content(), RootViewModel::Content::SignIn);
}

} // namespace
