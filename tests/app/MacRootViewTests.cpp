/*
 * Checks which screen the root view settles on once its start task has run: sign-in without an
 * account or without a profile, the library with both. The accounts and the profile are prepared
 * through the shared AuthClient and DocumentStore before the view is started, because the screen
 * is judged right after that task.
 */
#include "app/MacRootView.h"

#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class MacRootViewTest : public test::TestEnvironment
{
protected:
    // A root view as the window shows it: started, and its start task done.
    static std::unique_ptr<MacRootView> startedRootView()
    {
        auto view = std::make_unique<MacRootView>();
        EXPECT_EQ(view->content(), MacRootView::Content::Checking);
        test::runTask(view->start());
        return view;
    }
};

TEST_F(MacRootViewTest, NobodySignedInShowsTheSignInScreen)
{
    const auto view = startedRootView();
    EXPECT_FALSE(view->isCheckingSession());
    EXPECT_EQ(view->content(), MacRootView::Content::SignIn);
}

TEST_F(MacRootViewTest, ASignedInAccountWithItsProfileGoesStraightToTheLibrary)
{
    const AuthUser ada = test::runTask(AuthClient::shared().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    // The profile document is named by the uid that createUser returned, so the account has to be
    // created first.
    test::runTask(store::DocumentStore::shared().setDocument(
        QStringLiteral("users/") + ada.uid,
        store::Map{{"isAI", false}, {"fullName", "Ada"}, {"email", "ada@example.org"}, {"phoneNumber", ""}}));

    const auto view = startedRootView();
    EXPECT_EQ(view->content(), MacRootView::Content::Library);

    // Signing out anywhere brings the sign-in screen back.
    AuthClient::shared().signOut();
    EXPECT_EQ(view->content(), MacRootView::Content::SignIn);
}

TEST_F(MacRootViewTest, AnAccountWithoutProfileCountsAsSignedOut)
{
    // The new account is signed in but no users/ document is written for it, and that alone turns
    // the library into the sign-in screen.
    test::runTask(AuthClient::shared().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    const auto view = startedRootView();
    EXPECT_EQ(view->content(), MacRootView::Content::SignIn);
}

TEST_F(MacRootViewTest, TheStartTaskRunsOnce)
{
    MacRootView view;
    view.appear();
    view.appear();
    // Nothing is taken from appear() to wait on, so events are processed until the session check
    // ends.
    ASSERT_TRUE(test::processEventsUntil([&] { return !view.isCheckingSession(); }));
    EXPECT_EQ(view.content(), MacRootView::Content::SignIn);
}

} // namespace
