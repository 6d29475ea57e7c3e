/*
 * Drives the root view through its start task and checks which screen it ends on: the library for
 * a signed-in account that has a profile document, the sign-in screen otherwise. Accounts and
 * profiles go into the shared auth client and store before the view is made, so the start task
 * finds them there.
 */
#include "app/RootViewModel.h"

#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class RootViewModelTest : public test::TestEnvironment
{
protected:
    // A root view as the window shows it: started, and its start task done.
    static std::unique_ptr<RootViewModel> startedRootView()
    {
        auto view = std::make_unique<RootViewModel>();
        // Pins the state before the task runs, so that a later SignIn is the task's result and not
        // the initial value.
        EXPECT_EQ(view->content(), RootViewModel::Content::Checking);
        test::runTask(view->start());
        return view;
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
    const AuthUser ada = test::runTask(AuthClient::shared().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    // The profile's path is built from the new account's uid, so the account has to be created
    // first.
    test::runTask(store::DocumentStore::shared().setDocument(
        QStringLiteral("users/") + ada.uid,
        store::Map{{"isAI", false}, {"fullName", "Ada"}, {"email", "ada@example.org"}, {"phoneNumber", ""}}));

    const auto view = startedRootView();
    EXPECT_EQ(view->content(), RootViewModel::Content::Library);

    // Signing out anywhere brings the sign-in screen back.
    AuthClient::shared().signOut();
    // No events are processed after signing out: the content must already have changed when
    // signOut() returns.
    EXPECT_EQ(view->content(), RootViewModel::Content::SignIn);
}

TEST_F(RootViewModelTest, AnAccountWithoutProfileCountsAsSignedOut)
{
    test::runTask(AuthClient::shared().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    const auto view = startedRootView();
    EXPECT_EQ(view->content(), RootViewModel::Content::SignIn);
}

TEST_F(RootViewModelTest, TheStartTaskRunsOnce)
{
    RootViewModel view;
    view.appear();
    view.appear();
    // Unlike start(), appear() hands back no task to run here, so the test processes events until
    // the check is over.
    ASSERT_TRUE(test::processEventsUntil([&] { return !view.isCheckingSession(); }));
    EXPECT_EQ(view.content(), RootViewModel::Content::SignIn);
}

} // namespace
