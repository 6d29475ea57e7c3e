/*
 * Checks how UserService loads, recreates and publishes the profile of the signed-in account, and
 * how its static functions write a profile and read lists of users. Accounts live in the auth
 * client and profiles in documents under "users/", named by uid, so a test creates the account
 * first and then stores a profile under the uid it gets back. Creating an account also signs it
 * in, which is why tests with two accounts sign out in between.
 */
#include "services/UserService.h"

#include "AccountServices.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/LogCapture.h"
#include "support/RunTask.h"
#include "support/WithServices.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class UserServiceTest : public test::WithServices<test::AccountServices>
{
protected:
    void put(const QString &path, store::Map data)
    {
        test::runTask(services().store().setDocument(path, std::move(data)));
    }

    // Has no "uid" field on purpose: the service has to supply the uid itself when it reads the
    // document.
    static store::Map profile(const QString &name)
    {
        return {{"isAI", false}, {"fullName", name}, {"email", name + "@example.org"}, {"phoneNumber", ""}};
    }

    AuthUser createAccount(const QString &email)
    {
        return test::runTask(services().authClient().createUser(email, QStringLiteral("secret1")));
    }

    static QStringList names(const QList<User> &users)
    {
        QStringList result;
        for (const User &user : users)
            result.append(user.fullName);
        return result;
    }
};

TEST_F(UserServiceTest, WithoutAnAccountTheProfileIsCleared)
{
    UserService &users = services().users();
    // Sets a blank user first, so that the empty profile below is the work of fetchUser and not
    // just the initial state.
    users.setCurrentUser(User{});
    test::runTask(users.fetchUser());
    EXPECT_FALSE(users.currentUser());
    EXPECT_FALSE(users.profileImageUrl());
}

TEST_F(UserServiceTest, AMissingProfileIsLoggedAndRecreatedFromTheAccount)
{
    const struct
    {
        const char *email;
        const char *name;     // as the account keeps it
        const char *fullName; // of the recreated profile
    } cases[] = {
        {"ada@example.org", "Ada Lovelace", "Ada Lovelace"},
        {"bob.b@example.org", "", "bob.b"}, // an account of an earlier version, which kept no name
    };
    UserService &users = services().users();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.email);
        const QString email = QString::fromUtf8(c.email);
        // Only the account is created here, with no document under "users/", which is the state
        // the fetch has to repair.
        const AuthUser account = test::runTask(
            services().authClient().createUser(email, QStringLiteral("secret1"), QString::fromUtf8(c.name)));
        // Starts after the account is created, so the line it looks for comes from the fetch.
        LogCapture log;
        test::runTask(users.fetchUser());
        EXPECT_TRUE(log.contains(QStringLiteral("User document does not exist for uid: ") + account.uid));
        ASSERT_TRUE(users.currentUser());
        EXPECT_EQ(users.currentUser()->uid, account.uid);
        EXPECT_EQ(users.currentUser()->fullName, QString::fromUtf8(c.fullName));
        EXPECT_EQ(users.currentUser()->email, email);
        // The recreated profile is also written to the store, so the next fetch finds a document.
        EXPECT_TRUE(test::runTask(services().store().getDocument(QStringLiteral("users/") + account.uid)).exists());
    }
}

TEST_F(UserServiceTest, TheProfileWriteMergesIntoAStoredDocument)
{
    put(QStringLiteral("users/someone"),
        store::Map{{"fullName", "Old Name"}, {"fcmToken", "device-token"}, {"profileImageUrl", "face.jpg"}});
    // The call passes neither the token nor the image, so both survive only because the write
    // merges. A plain overwrite would drop them.
    test::runTask(UserService::writeProfile(services().store(), QStringLiteral("someone"), QStringLiteral("a@b.org"),
                                            QStringLiteral("New Name"), QStringLiteral("+44 20")));
    const store::Map stored = test::runTask(services().store().getDocument(QStringLiteral("users/someone"))).data();
    EXPECT_EQ(stored.at("fullName"), store::Value("New Name"));
    EXPECT_EQ(stored.at("phoneNumber"), store::Value("+44 20"));
    EXPECT_EQ(stored.at("fcmToken"), store::Value("device-token"));
    EXPECT_EQ(stored.at("profileImageUrl"), store::Value("face.jpg"));
}

TEST_F(UserServiceTest, TheProfileCarriesTheSignedInUidAndItsImage)
{
    const AuthUser ada = createAccount(QStringLiteral("ada@example.org"));
    store::Map stored = profile(QStringLiteral("Ada"));
    stored["profileImageUrl"] = "https://example.org/ada.png";
    put(QStringLiteral("users/") + ada.uid, stored); // no "uid" field

    UserService &users = services().users();
    test::runTask(users.fetchUser());
    ASSERT_TRUE(users.currentUser());
    EXPECT_EQ(users.currentUser()->uid, ada.uid);
    EXPECT_EQ(users.currentUser()->fullName, QStringLiteral("Ada"));
    EXPECT_EQ(users.profileImageUrl(), QStringLiteral("https://example.org/ada.png"));

    // The listener hears the sign-out: the profile goes, the image stays.
    services().authClient().signOut();
    // No events are run between the sign-out and this check, so the listener must clear the
    // profile within the call to signOut().
    EXPECT_FALSE(users.currentUser());
    EXPECT_FALSE(users.userSession());
    EXPECT_EQ(users.profileImageUrl(), QStringLiteral("https://example.org/ada.png"));
}

TEST_F(UserServiceTest, AReadThatEndsAfterTheAccountLeftIsDropped)
{
    const AuthUser ada = createAccount(QStringLiteral("ada@example.org"));
    put(QStringLiteral("users/") + ada.uid, profile(QStringLiteral("Ada")));
    // Both accounts and profiles are prepared before the service is watched. Ada then signs in
    // again, so that the test starts with her as the current account.
    services().authClient().signOut();
    const AuthUser bob = createAccount(QStringLiteral("bob@example.org"));
    put(QStringLiteral("users/") + bob.uid, profile(QStringLiteral("Bob")));
    services().authClient().signOut();
    test::runTask(services().authClient().signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));

    UserService &users = services().users();
    QStringList published;
    QObject::connect(&users, &UserService::currentUserChanged, &users, [&] {
        // Notes each published profile by name, with "-" for none, because a wrong profile shown
        // for a moment would not be visible in the final state.
        published.append(users.currentUser() ? users.currentUser()->fullName : QStringLiteral("-"));
    });

    // Ada's read is under way when she signs out and Bob signs in.
    auto adasRead = users.fetchUser();
    services().authClient().signOut();
    // Ada's profile may rightly be published while she is signed in, so only what follows this
    // point is searched for her name.
    const qsizetype publishedAtSignOut = published.size();
    test::runTask(services().authClient().signIn(QStringLiteral("bob@example.org"), QStringLiteral("secret1")));
    // Her read is completed only now, with Bob signed in. Its result belongs to an account that
    // has left and must not be published.
    test::runTask(std::move(adasRead));
    // No fetch is called for Bob: the service loads his profile by itself on the sign-in, so the
    // test waits for it to appear.
    ASSERT_TRUE(test::processEventsUntil([&] { return users.currentUser().has_value(); }));

    EXPECT_EQ(users.currentUser()->uid, bob.uid);
    EXPECT_FALSE(published.mid(publishedAtSignOut).contains(QStringLiteral("Ada")))
        << published.join(',').toStdString();
}

TEST_F(UserServiceTest, ContactsAreReadInChunksOfTenAndSortedByName)
{
    // 25 contacts; one of them has no profile and one does not decode.
    QStringList ids;
    for (int i = 0; i < 25; ++i) {
        const QString id = QStringLiteral("contact%1").arg(i, 2, 10, QLatin1Char('0'));
        ids.append(id);
        // The entry in Ann's contacts holds just the uid. The name comes from the separate
        // document under "users/", which is why a contact can exist without a profile.
        put(QStringLiteral("users/ann/contacts/") + id, {{"uid", id}});
        if (i == 7)
            continue;
        if (i == 8) {
            put(QStringLiteral("users/") + id, {{"fullName", "No phone number"}});
            continue;
        }
        // "Zed" and "adam" get low numbers, so they end up last only if the list is sorted by name
        // and not by id.
        const QString name = i == 3 ? QStringLiteral("Zed")
            : i == 4                ? QStringLiteral("adam")
                                    : QStringLiteral("Name %1").arg(i, 2, 10, QLatin1Char('0'));
        put(QStringLiteral("users/") + id, profile(name));
    }

    LogCapture log;
    const QList<User> contacts = test::runTask(UserService::fetchContacts(services().store(), QStringLiteral("ann")));
    // 25 contacts less contact07 without a profile and contact08 that does not decode leave 23.
    // The ids fall into chunks of 10, 10 and 5, so the result also shows that the last, shorter
    // chunk is read.
    ASSERT_EQ(contacts.size(), 23);
    EXPECT_EQ(names(contacts).first(), QStringLiteral("Name 00"));
    // Plain text order: upper-case Z before lower-case a.
    EXPECT_EQ(names(contacts).indexOf("Zed") + 1, names(contacts).indexOf("adam"));
    EXPECT_EQ(names(contacts).last(), QStringLiteral("adam"));
    // The stored profiles have no "uid" field, so each uid must have been taken from the
    // document's id.
    for (const User &contact : contacts)
        EXPECT_TRUE(contact.uid && contact.uid->startsWith(QStringLiteral("contact")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error decoding user document contact08: ")));

    // The last argument limits the number of contacts, here to 2 of the 23 that could be read.
    EXPECT_EQ(test::runTask(UserService::fetchContacts(services().store(), QStringLiteral("ann"), 2)).size(), 2);
    EXPECT_TRUE(test::runTask(UserService::fetchContacts(services().store(), QStringLiteral("nobody"))).isEmpty());
}

TEST_F(UserServiceTest, UsersByIdKeepTheStoresOrder)
{
    put(QStringLiteral("users/b"), profile(QStringLiteral("Bea")));
    put(QStringLiteral("users/a"), profile(QStringLiteral("Abe")));
    // An empty list of ids gives an empty result and no error, so callers need no check of their
    // own.
    EXPECT_TRUE(test::runTask(UserService::fetchUsers(services().store(), {})).isEmpty());
    // Asked for as b, a, the users come back as a, b, and the unknown id is left out. A caller
    // must therefore match results by uid and not by position.
    const QList<User> found = test::runTask(UserService::fetchUsers(services().store(), {"b", "a", "missing"}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(*found[0].uid, QStringLiteral("a"));
    EXPECT_EQ(found[0].fullName, QStringLiteral("Abe"));
}

} // namespace
