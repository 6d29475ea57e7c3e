/*
 * Checks the form behind the sign-in screen against the application's services: when it may be
 * submitted, what it says in each mode and edition, where the focus goes and what submitting
 * leaves behind. A test hands services() to a view, fills it, calls submit() and runs events with
 * waitUntilIdle(), because the work ends after the call returns. It then compares the view, which
 * keeps the form and the alert, with the session, error and profile held by the services. A view
 * starts in sign-in mode, so tests of registering switch the mode first.
 */
#include "app/shell/AppServices.h"
#include "app/signin/AuthViewModel.h"
#include "services/AuthService.h"
#include "services/UserService.h"
#include "support/HeldThreadPool.h"
#include "support/WithServices.h"

#include "platform/auth/AuthClient.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class AuthViewModelTest : public test::WithServices<AppServices>
{
protected:
    // Leaving out the name clears it, so nothing is carried over from an earlier fill of the same
    // view.
    void fill(AuthViewModel &view, const QString &email, const QString &password, const QString &name = {})
    {
        view.setEmail(email);
        view.setPassword(password);
        view.setFullName(name);
    }

    // The ASSERT ends this helper only; after a wait that fails, the calling test still goes on to
    // its own checks.
    void waitUntilIdle(AuthViewModel &view)
    {
        ASSERT_TRUE(test::processEventsUntil([&] { return !view.isWorking(); }));
    }
};

// Length is counted in characters as a reader sees them. Five thumbs with a skin tone take 20
// UTF-16 units, so a check on QString::size() would accept them; "e" with a combining accent five
// times is ten code points and still five characters. Of the email only emptiness is checked,
// which is why a single space passes.
TEST_F(AuthViewModelTest, PasswordNeedsSixUserPerceivedCharacters)
{
    AuthViewModel view;
    view.setServices(&services());
    const struct
    {
        const char *email;
        QString password;
        bool canSubmit;
    } cases[] = {
        {"ada@example.org", QStringLiteral("12345"), false},
        {"ada@example.org", QStringLiteral("123456"), true},
        {"", QStringLiteral("123456"), false},
        {" ", QStringLiteral("123456"), true}, // not trimmed
        // Five thumbs with a skin tone are ten code points but five characters.
        {"ada@example.org", QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽"), false},
        {"ada@example.org", QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"), true},
        {"ada@example.org", QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301"), false},
    };
    for (const auto &c : cases) {
        fill(view, QString::fromUtf8(c.email), c.password);
        EXPECT_EQ(view.canSubmit(), c.canSubmit) << c.email << " / " << c.password.toStdString();
        // The two agree here because nothing is being sent; while a submit is running the button
        // is off even for a complete form.
        EXPECT_EQ(view.isSubmitEnabled(), c.canSubmit);
    }
}

TEST_F(AuthViewModelTest, RegisteringNeedsANameAndSwitchingKeepsTheTexts)
{
    AuthViewModel view;
    view.setServices(&services());
    fill(view, QStringLiteral("ada@example.org"), QStringLiteral("secret1"));
    EXPECT_TRUE(view.canSubmit());

    view.toggleMode();
    EXPECT_TRUE(view.isRegistering());
    EXPECT_FALSE(view.canSubmit());
    view.setFullName(QStringLiteral("Ada"));
    EXPECT_TRUE(view.canSubmit());
    EXPECT_EQ(view.title(), QStringLiteral("Create your account"));
    EXPECT_EQ(view.submitTitle(), QStringLiteral("Create Account"));
    EXPECT_EQ(view.switchModeTitle(), QStringLiteral("I already have an account"));

    // Emptied before switching back, so that the form can be submitted only if the name is ignored
    // when signing in.
    view.setFullName(QString());
    view.toggleMode();
    EXPECT_FALSE(view.isRegistering());
    EXPECT_TRUE(view.canSubmit()); // the name does not count when signing in
    EXPECT_EQ(view.title(), QStringLiteral("Welcome back"));
    EXPECT_EQ(view.submitTitle(), QStringLiteral("Sign In"));
    EXPECT_EQ(view.switchModeTitle(), QStringLiteral("New here? Create an account"));
    EXPECT_EQ(view.email(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(view.password(), QStringLiteral("secret1"));
}

TEST_F(AuthViewModelTest, ANameOfOnlySpacesIsNoName)
{
    AuthViewModel view;
    view.setServices(&services());
    view.toggleMode();
    // White space is judged by Unicode and not just ASCII, so the no-break and ideographic spaces
    // count as nothing; one visible letter is enough.
    const struct
    {
        QString name;
        bool canSubmit;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("\t \n"), false},
        {QString::fromUtf8("\u00a0\u3000"), false}, // no-break and ideographic spaces
        {QStringLiteral(" Ada "), true},
        {QStringLiteral("A"), true},
    };
    for (const auto &c : cases) {
        fill(view, QStringLiteral("ada@example.org"), QStringLiteral("secret1"), c.name);
        EXPECT_EQ(view.canSubmit(), c.canSubmit) << c.name.toStdString();
    }
    // Signing in never asks for a name.
    view.toggleMode();
    fill(view, QStringLiteral("ada@example.org"), QStringLiteral("secret1"), QStringLiteral("   "));
    EXPECT_TRUE(view.canSubmit());
}

TEST_F(AuthViewModelTest, TheNameIsSentWithoutTheSpacesAroundIt)
{
    AuthViewModel view;
    view.setServices(&services());
    view.toggleMode();
    fill(view, QStringLiteral("ada@example.org"), QStringLiteral("secret1"), QStringLiteral("  Ada Lovelace \t"));
    // The trimming applies to what is sent: "  Ada Lovelace \t" reaches the profile as "Ada
    // Lovelace", while the view's own text stays as typed.
    view.submit();
    waitUntilIdle(view);

    ASSERT_TRUE(services().users().currentUser());
    EXPECT_EQ(services().users().currentUser()->fullName, QStringLiteral("Ada Lovelace"));
    // The form keeps what was typed.
    EXPECT_EQ(view.fullName(), QStringLiteral("  Ada Lovelace \t"));
}

TEST_F(AuthViewModelTest, TheNoteSaysWhyCreatingIsDisabled)
{
    AuthViewModel view;
    view.setServices(&services());
    const QString note = QStringLiteral("At least %1 characters").arg(AuthViewModel::minimumPasswordLength);
    const struct
    {
        bool registering;
        QString password;
        QString note;
    } cases[] = {
        {true, QString(), note},
        {true, QStringLiteral("12345"), note},
        {true, QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽"), note}, // ten code points, five characters
        {true, QStringLiteral("123456"), QString()},
        {false, QString(), QString()},
        {false, QStringLiteral("12345"), QString()},
    };
    for (const auto &c : cases) {
        // One view goes through all the cases, so the note must also disappear when the password
        // gets long enough, and stay away in sign-in mode even with a short password.
        view.setRegistering(c.registering);
        view.setPassword(c.password);
        EXPECT_EQ(view.passwordNote(), c.note) << c.registering << " / " << c.password.toStdString();
    }
    // The cases build the note from minimumPasswordLength and would follow a change to it; this
    // line fixes the number a user reads at 6.
    EXPECT_EQ(note, QStringLiteral("At least 6 characters"));
}

TEST_F(AuthViewModelTest, HeaderFollowsTheEdition)
{
    const struct
    {
        AppInfo::Edition edition;
        const char *symbol;
        const char *name;
        const char *tagline;
    } editions[] = {
        {AppInfo::Edition::Meeting, "waveform", "Quorvel", "Record. Transcribe. Understand."},
        {AppInfo::Edition::Lecture, "graduationcap.fill", "Lectorix", "Record lectures. Study smarter."},
    };
    for (const auto &e : editions) {
        useEdition(e.edition);
        AuthViewModel view;
        view.setServices(&services());
        EXPECT_EQ(view.headerSymbol(), QLatin1String(e.symbol));
        EXPECT_EQ(view.productName(), QLatin1String(e.name));
        EXPECT_EQ(view.tagline(), QLatin1String(e.tagline));
        EXPECT_EQ(view.guidance(), QStringLiteral("Your account and recordings stay on this computer."));
    }
}

// With a server address the accounts are the server's, not this computer's.
TEST_F(AuthViewModelTest, TheGuidanceSaysWhereTheAccountIs)
{
    AuthViewModel local;
    local.setServices(&services());
    EXPECT_EQ(local.guidance(), QStringLiteral("Your account and recordings stay on this computer."));

    // The address must be stored before the next services are made. endServices() drops the
    // current ones, and the services() call after it gives new ones that follow the preference.
    // Nothing has to answer at this address: the guidance depends on one being set, not on a
    // connection.
    Environment::current().preferences().setValue(QLatin1String(AppServices::serverAddressKey),
                                                  QStringLiteral("host=/nonexistent/quorvel"));
    endServices();
    AuthViewModel onServer;
    onServer.setServices(&services());
    EXPECT_EQ(onServer.guidance(),
              QStringLiteral("Your account is on your team's server: sign in with it on any "
                             "computer that uses the server."));
}

TEST_F(AuthViewModelTest, TheEmailFieldTakesTheFocusOnAppearing)
{
    AuthViewModel view;
    view.setServices(&services());
    // Setting the services does not move the focus; appear() does.
    EXPECT_EQ(view.focus(), AuthViewModel::Field::None);
    view.appear();
    EXPECT_EQ(view.focus(), AuthViewModel::Field::Email);
}

// Each form starts in its first field: "Full name" when creating an account.
TEST_F(AuthViewModelTest, EachModeFocusesItsFirstField)
{
    AuthViewModel view;
    view.setServices(&services());
    view.appear();
    // Moved off the first field, so the switch has to set the focus itself and cannot pass by
    // leaving it alone.
    view.setFocus(AuthViewModel::Field::Password);
    view.toggleMode();
    EXPECT_EQ(view.focus(), AuthViewModel::Field::Name) << "create account";
    view.toggleMode();
    EXPECT_EQ(view.focus(), AuthViewModel::Field::Email) << "sign in";
    view.toggleMode();
    view.appear();
    EXPECT_EQ(view.focus(), AuthViewModel::Field::Name) << "the create-account form comes into view again";
}

TEST_F(AuthViewModelTest, AnIncompleteFormIsNotSent)
{
    AuthViewModel view;
    view.setServices(&services());
    fill(view, QStringLiteral("ada@example.org"), QStringLiteral("12345"));
    // submit() checks the form itself and does not rely on the button being disabled: with five
    // characters no work starts and no error is set.
    view.submit();
    EXPECT_FALSE(view.isWorking());
    EXPECT_FALSE(services().auth().authError());
}

TEST_F(AuthViewModelTest, AWrongPasswordShowsTheAlertAndKeepsTheForm)
{
    // The account has to exist for the password to be the thing that is wrong; signing out then
    // starts the form with no session.
    test::runTask(services().authClient().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    services().authClient().signOut();

    AuthViewModel view;
    view.setServices(&services());
    fill(view, QStringLiteral("ada@example.org"), QStringLiteral("not-it"));
    // The password is checked off the main thread: held, the check is still
    // to come when submit() returns.
    test::HeldThreadPool pool;
    view.submit();
    EXPECT_TRUE(view.isWorking());
    EXPECT_FALSE(view.isSubmitEnabled());
    pool.release();
    waitUntilIdle(view);

    EXPECT_TRUE(view.isAlertPresented());
    EXPECT_EQ(view.alertMessage(), QStringLiteral("Incorrect password"));
    EXPECT_FALSE(view.isRegistering());
    EXPECT_EQ(view.password(), QStringLiteral("not-it"));
    EXPECT_TRUE(view.isSubmitEnabled());

    // Dismissing must clear the error in the auth service too, not only the view's alert.
    view.dismissAlert();
    EXPECT_FALSE(view.isAlertPresented());
    EXPECT_FALSE(services().auth().showError());
}

TEST_F(AuthViewModelTest, AnAddressThatCouldPassForAnotherIsRefusedSayingWhy)
{
    AuthViewModel view;
    view.setServices(&services());
    view.toggleMode();
    // "ben" with a zero-width space: in every list it looks like ben's own address.
    fill(view, QStringLiteral("ben\u200b@example.org"), QStringLiteral("secret1"), QStringLiteral("Ben Okafor"));
    // The form counts as complete, so submit() goes ahead and the refusal comes back as an alert,
    // with no session started.
    view.submit();
    waitUntilIdle(view);

    EXPECT_TRUE(view.isAlertPresented());
    EXPECT_EQ(view.alertMessage(),
              QStringLiteral("This email address contains an invisible or control character, so it could pass for "
                             "another address. Type it again without it."));
    EXPECT_FALSE(services().auth().userSession());
}

TEST_F(AuthViewModelTest, ASecondSubmitWhileWorkingIsIgnored)
{
    AuthViewModel view;
    view.setServices(&services());
    view.toggleMode();
    fill(view, QStringLiteral("ada@example.org"), QStringLiteral("secret1"), QStringLiteral("Ada"));
    view.submit();
    // No events run between the two calls, so the first is still at work when the second comes.
    view.submit(); // a second account creation would fail with "already registered"
    waitUntilIdle(view);

    EXPECT_FALSE(view.isAlertPresented());
    ASSERT_TRUE(services().auth().userSession());
    EXPECT_EQ(services().auth().userSession()->email, QStringLiteral("ada@example.org"));
    // The screen loaded the new profile before it stopped working.
    ASSERT_TRUE(services().users().currentUser());
    EXPECT_EQ(services().users().currentUser()->fullName, QStringLiteral("Ada"));
}

} // namespace
