/*
 * Runs account creation, sign-in and sign-out against a store in a database file and checks that
 * three things agree: the session the auth service publishes, the account held by the auth client,
 * and the profile document at users/ plus the uid. The auth service reports failures through a
 * flag and a text rather than by throwing to these callers, so a test that makes several failing
 * calls clears the flag between them. Where a state cannot be reached through the auth service,
 * tests prepare it through the auth client, the database file or the session file.
 */
#include "services/AuthService.h"
#include "services/UserService.h"

#include "AccountServices.h"
#include "models/User.h"
#include "platform/auth/AccountUid.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/StoreFile.h"
#include "platform/system/LogCapture.h"
#include "support/RunTask.h"
#include "support/WithServices.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Nobody may write profiles: the profile write of a new account fails.
class ReadOnlyProfiles : public store::AccessRules
{
public:
    // Reading stays allowed so that sign-in can find the profile missing and go on to the write,
    // which is the step to be refused.
    bool canRead(const store::DocumentPath &, const store::Map *, const std::optional<QString> &,
                 const store::DocumentLookup &) const override
    {
        return true;
    }
    bool canWrite(const store::DocumentPath &, const store::Map *, const store::Map *, const std::optional<QString> &,
                  const store::DocumentLookup &) const override
    {
        return false;
    }
};

class AuthServiceTest : public test::WithServices<test::AccountServices>
{
protected:
    // Reads the document straight from the store, so it shows what was saved and not what the user
    // service holds. A missing document gives an empty map.
    store::Map storedProfile(const QString &uid)
    {
        return test::runTask(services().store().getDocument(QStringLiteral("users/") + uid)).data();
    }

    // The profile can arrive through the event loop after the task has ended, so reading it at
    // once could be too early. The helper returns void because ASSERT_TRUE needs that.
    void waitForProfile()
    {
        ASSERT_TRUE(test::processEventsUntil([this] { return services().users().currentUser().has_value(); }));
    }
};

TEST_F(AuthServiceTest, CreatingAnAccountWritesItsProfileAndLoadsIt)
{
    AuthService &auth = services().auth();
    test::runTask(auth.createAccount(QStringLiteral("Ada@Example.org"), QStringLiteral("secret1"),
                                     QStringLiteral("Ada Lovelace"), QString()));
    ASSERT_TRUE(auth.userSession());
    EXPECT_FALSE(auth.showError());
    const QString uid = auth.userSession()->uid;

    const store::Map profile = storedProfile(uid);
    EXPECT_EQ(profile.at("uid"), store::Value(uid));
    EXPECT_EQ(profile.at("fullName"), store::Value("Ada Lovelace"));
    EXPECT_EQ(profile.at("email"), store::Value("Ada@Example.org"));
    EXPECT_EQ(profile.at("phoneNumber"), store::Value(""));
    EXPECT_EQ(profile.at("isAnonymous"), store::Value(false));
    EXPECT_EQ(profile.at("isAI"), store::Value(false));
    // The image field is left out of the document altogether, not stored with an empty value.
    EXPECT_FALSE(profile.count("profileImageUrl"));

    waitForProfile();
    EXPECT_EQ(services().users().currentUser()->uid, uid);
    EXPECT_EQ(services().users().currentUser()->fullName, QStringLiteral("Ada Lovelace"));
}

TEST_F(AuthServiceTest, FailuresArePublishedWithTheTextOfTheirOperation)
{
    AuthService &auth = services().auth();
    test::runTask(auth.createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                     QStringLiteral("Ada"), QString()));
    // Kept to compare with after each case: a failed call must neither end Ada's session nor
    // replace it.
    const std::optional<AuthUser> ada = auth.userSession();

    // `create` picks the operation, which also decides the text. The password "12345" has five
    // characters, one fewer than the minimum of six.
    const struct
    {
        bool create;
        const char *email;
        const char *password;
        const char *text;
    } cases[] = {
        {false, "ada@example.org", "wrong-password", "Incorrect password"},
        {false, "nobody@example.org", "secret1", "No account found with this email"},
        {false, "nonsense", "secret1", "Please enter a valid email address"},
        {true, "ADA@example.org", "secret1", "This email is already registered"},
        {true, "new@example.org", "12345", "Password should be at least 6 characters"},
    };
    for (const auto &c : cases) {
        // Without this, the flag left by the previous case would satisfy the check even if the
        // current call reported nothing.
        auth.setShowError(false);
        const QString email = QString::fromUtf8(c.email);
        const QString password = QString::fromUtf8(c.password);
        if (c.create)
            test::runTask(auth.createAccount(email, password, QStringLiteral("Someone"), QString()));
        else
            EXPECT_FALSE(test::runTask(auth.signIn(email, password)));
        EXPECT_TRUE(auth.showError()) << c.email;
        EXPECT_EQ(auth.errorDescription(), QString::fromUtf8(c.text)) << c.email;
        // The session is left as it was.
        EXPECT_EQ(auth.userSession(), ada) << c.email;
    }
}

TEST_F(AuthServiceTest, AFailedCreationStoresNeitherTheAccountNorItsProfile)
{
    // The profile's insert fails inside the account's transaction.
    {
        // The inner block closes this extra connection before the service starts writing to the
        // same file.
        store::StoreFile file(environment().paths().storeDatabaseFile());
        // The trigger is not temporary, so it is kept in the database file and fires for the
        // store's own connection too. ABORT undoes only the failing statement and leaves the
        // transaction open, so an account row written earlier disappears only if the whole
        // transaction is rolled back.
        file.connection().execute("CREATE TRIGGER no_documents BEFORE INSERT ON store_documents"
                                  " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    }
    AuthService &auth = services().auth();
    test::runTask(auth.createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                     QStringLiteral("Ada"), QString()));
    EXPECT_FALSE(auth.userSession());
    EXPECT_FALSE(services().authClient().currentUser());
    EXPECT_TRUE(auth.showError());
    EXPECT_TRUE(auth.errorDescription().startsWith(QStringLiteral("An error occurred: ")))
        << auth.errorDescription().toStdString();
    EXPECT_TRUE(auth.errorDescription().contains(QStringLiteral("the disk is full")));

    auth.setShowError(false);
    EXPECT_FALSE(test::runTask(auth.signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1"))));
    // This text, and not "Incorrect password", shows that the account row is gone along with the
    // profile.
    EXPECT_EQ(auth.errorDescription(), QStringLiteral("No account found with this email"));
}

TEST_F(AuthServiceTest, SigningInRecreatesAMissingProfileFromTheAccount)
{
    // An account left without its profile, as by an account deletion cut short.
    const AuthUser ada = test::runTask(services().authClient().createUser(
        QStringLiteral("ada@example.org"), QStringLiteral("secret1"), QStringLiteral("Ada Lovelace")));
    // The client was called directly, so no profile was written. Signing out makes the next
    // sign-in start without a session.
    services().authClient().signOut();
    ASSERT_TRUE(storedProfile(ada.uid).empty());

    AuthService &auth = services().auth();
    EXPECT_TRUE(test::runTask(auth.signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1"))));
    EXPECT_FALSE(auth.showError()) << auth.errorDescription().toStdString();
    const store::Map profile = storedProfile(ada.uid);
    // Sign-in is given only an address and a password, so the name can come only from what was
    // stored with the account.
    EXPECT_EQ(profile.at("fullName"), store::Value("Ada Lovelace"));
    EXPECT_EQ(profile.at("email"), store::Value("ada@example.org"));
    EXPECT_EQ(profile.at("uid"), store::Value(ada.uid));
    // There is no wait here: the recreated profile must be loaded by the time the sign-in task
    // ends.
    ASSERT_TRUE(services().users().currentUser());
    EXPECT_EQ(services().users().currentUser()->fullName, QStringLiteral("Ada Lovelace"));
}

TEST_F(AuthServiceTest, AProfileThatCannotBeLoadedAtSignInIsShownNotSwallowed)
{
    const struct
    {
        const char *email;
        bool damaged; // else missing, and the rules forbid recreating it
        const char *text;
    } cases[] = {
        {"damaged@example.org", true, "is damaged and cannot be read"},
        {"missing@example.org", false, "Missing or insufficient permissions."},
    };
    AuthService &auth = services().auth();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.email);
        const QString email = QString::fromUtf8(c.email);
        const AuthUser ada =
            test::runTask(services().authClient().createUser(email, QStringLiteral("secret1"), QStringLiteral("Ada")));
        services().authClient().signOut();
        auth.setShowError(false);
        if (c.damaged) {
            // A proper profile is written first, so that there is a row for the update below to
            // damage.
            test::runTask(
                UserService::writeProfile(services().store(), ada.uid, email, QStringLiteral("Ada"), QString()));
            store::SqliteConnection file(environment().paths().storeDatabaseFile());
            // Overwrites the stored data behind the store's back, leaving the row in place, so the
            // document is found but cannot be read. The row is picked by the uid, which is the
            // last part of the profile's path.
            auto damage =
                file.cached(QStringLiteral("UPDATE store_documents SET data = x'ff00' WHERE document_id = ?1"));
            damage->bind(1, ada.uid).run();
        } else {
            // These rules stay set after this pass. The damaged case has to write a profile, so it
            // must come before this one in the table.
            services().store().setAccessRules(std::make_shared<ReadOnlyProfiles>());
        }

        // The account itself is fine, so sign-in still returns the user; only the profile stays
        // empty and the error is published.
        EXPECT_EQ(test::runTask(auth.signIn(email, QStringLiteral("secret1"))), ada);
        EXPECT_FALSE(services().users().currentUser());
        EXPECT_TRUE(auth.showError());
        EXPECT_TRUE(auth.errorDescription().startsWith(QStringLiteral("An error occurred: ")));
        EXPECT_TRUE(auth.errorDescription().contains(QString::fromUtf8(c.text)))
            << auth.errorDescription().toStdString();
    }
}

TEST_F(AuthServiceTest, SignInLoadsTheProfileAndSignOutClearsEverything)
{
    AuthService &auth = services().auth();
    test::runTask(auth.createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                     QStringLiteral("Ada"), QString()));
    // Waits for the profile so that sign-out has something to clear; otherwise the check for no
    // current user could pass without proving anything.
    waitForProfile();
    auth.signOut();
    EXPECT_FALSE(auth.userSession());
    EXPECT_FALSE(services().users().currentUser());
    EXPECT_FALSE(services().users().userSession());

    const std::optional<AuthUser> user =
        test::runTask(auth.signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    // Stops the test here if sign-in gave no user, because the last check dereferences it.
    ASSERT_TRUE(user);
    EXPECT_EQ(auth.userSession(), user);
    waitForProfile();
    EXPECT_EQ(services().users().currentUser()->uid, user->uid);
}

TEST_F(AuthServiceTest, AFailedSignOutIsOnlyLogged)
{
    AuthService &auth = services().auth();
    test::runTask(auth.createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                     QStringLiteral("Ada"), QString()));
    // A folder where the session file should be cannot be removed as a file.
    const QString session = dataFolder() + QLatin1Char('/') + QLatin1String(AuthClient::sessionFileName);
    // The real session file has to go first, since a folder cannot be created where a file of that
    // name exists. The folder inside keeps the new one from being empty, so it could not be
    // removed as an empty folder either.
    QFile::remove(session);
    QDir().mkpath(session + QStringLiteral("/blocker"));

    // Created after the setup, so that only the lines of the sign-out are counted.
    LogCapture log;
    auth.signOut();
    // The session file could not be removed, so the session stays published instead of the user
    // appearing signed out.
    EXPECT_TRUE(auth.userSession());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().constFirst().startsWith(QStringLiteral("failed to sign out with error ")));
}

TEST_F(AuthServiceTest, AccountsShareTheStoresFileButAreNoDocuments)
{
    AuthService &auth = services().auth();
    test::runTask(auth.createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                     QStringLiteral("Ada"), QString()));
    const QString uid = auth.userSession()->uid;
    EXPECT_EQ(services().store().databasePath(), environment().paths().storeDatabaseFile());
    store::DocumentStore &documents = services().store();
    // The accounts must be out of reach of the document interface, both by a query over a
    // collection of that name and by a direct path with a known uid.
    EXPECT_TRUE(test::runTask(documents.getDocuments(store::Query(QStringLiteral("auth_accounts")))).isEmpty());
    EXPECT_FALSE(test::runTask(documents.getDocument(QStringLiteral("auth_accounts/") + uid)).exists());
}

// Needs no services, because the form of the uid alone decides. The field is optional, so the
// assistant's uid must be set for the dereference to be valid.
TEST(AssistantUidTest, NoAccountCanEverHaveTheAssistantsUid)
{
    // Account uids are 28 letters and digits; the assistant's uid is not.
    EXPECT_FALSE(AccountUid::isWellFormed(*User::aiAssistant().uid));
}

} // namespace
