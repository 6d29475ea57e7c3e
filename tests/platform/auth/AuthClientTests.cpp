#include "platform/auth/AccountUid.h"
#include "platform/auth/AuthClient.h"
#include "platform/auth/AuthErrorCode.h"
#include "platform/system/AppError.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

using namespace quorvel;

namespace {

class AuthClientTest : public test::TestEnvironment
{
protected:
    // A client as a new process would make it over the same files.
    std::unique_ptr<AuthClient> restartedClient() const
    {
        return std::make_unique<AuthClient>(databasePath(), dataFolder());
    }

    QString sessionPath() const { return dataFolder() + QLatin1Char('/') + QLatin1String(AuthClient::sessionFileName); }
    QString databasePath() const { return dataFolder() + QStringLiteral("/store.sqlite"); }

    // The authentication error code a task ends with, or 0 on success.
    template<typename T>
    static int errorCode(QCoro::Task<T> task)
    {
        try {
            test::runTask(std::move(task));
            return 0;
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), QLatin1String(authErrorDomain));
            return error.code();
        }
    }

    AuthUser createUser(AuthClient &client, const QString &email, const QString &password = QStringLiteral("secret1"))
    {
        return test::runTask(client.createUser(email, password));
    }

    // Every value of the accounts table, as text, for leak checks.
    QByteArray accountTableDump() const
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(databasePath()).constData(), &db);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM auth_accounts", -1, &statement, nullptr);
        QByteArray dump;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                dump += QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column))
                        + '|';
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return dump;
    }
};

TEST_F(AuthClientTest, RegisterSignOutSignInAndRestoreAcrossARestart)
{
    AuthClient &client = AuthClient::shared();
    EXPECT_FALSE(client.currentUser());

    const AuthUser created = createUser(client, QStringLiteral("Ada@Example.org"));
    EXPECT_TRUE(AccountUid::isWellFormed(created.uid)) << created.uid.toStdString();
    EXPECT_EQ(created.email, QStringLiteral("Ada@Example.org"));
    EXPECT_EQ(client.currentUser(), created);

    // A new process finds the session.
    EXPECT_EQ(restartedClient()->currentUser(), created);

    client.signOut();
    EXPECT_FALSE(client.currentUser());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    EXPECT_FALSE(restartedClient()->currentUser());

    // The address matches whatever its case.
    const AuthUser signedIn = test::runTask(client.signIn(QStringLiteral("ada@example.ORG"), QStringLiteral("secret1")));
    EXPECT_EQ(signedIn, created);
    auto restarted = restartedClient();
    EXPECT_EQ(restarted->currentUser(), created);

    // Signing out in the new process ends the session for good.
    restarted->signOut();
    EXPECT_FALSE(restartedClient()->currentUser());
}

TEST_F(AuthClientTest, FailuresCarryTheirCodes)
{
    AuthClient &client = AuthClient::shared();
    createUser(client, QStringLiteral("ada@example.org"));
    client.signOut();

    const struct
    {
        const char *email;
        const char *password;
        bool create;
        AuthErrorCode expected;
    } cases[] = {
        {"ada@example.org", "wrong-password", false, AuthErrorCode::WrongPassword},
        {"nobody@example.org", "secret1", false, AuthErrorCode::UserNotFound},
        {"not-an-address", "secret1", false, AuthErrorCode::InvalidEmail},
        {"ADA@EXAMPLE.ORG", "another1", true, AuthErrorCode::EmailAlreadyInUse},
        {"ada@example", "secret1", true, AuthErrorCode::InvalidEmail},
        {" ada@example.org", "secret1", true, AuthErrorCode::InvalidEmail},
        {"", "secret1", true, AuthErrorCode::InvalidEmail},
        {"new@example.org", "12345", true, AuthErrorCode::WeakPassword},
        {"new@example.org", "", true, AuthErrorCode::WeakPassword},
    };
    for (const auto &c : cases) {
        const QString email = QString::fromUtf8(c.email);
        const QString password = QString::fromUtf8(c.password);
        const int code = c.create ? errorCode(client.createUser(email, password))
                                  : errorCode(client.signIn(email, password));
        EXPECT_EQ(code, int(c.expected)) << c.email << " / " << c.password;
        EXPECT_FALSE(client.currentUser());
    }
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

TEST_F(AuthClientTest, PasswordsAndTokensAreNeverStoredInTheClear)
{
    AuthClient &client = AuthClient::shared();
    createUser(client, QStringLiteral("ada@example.org"), QStringLiteral("correct horse"));

    const QByteArray dump = accountTableDump();
    EXPECT_TRUE(dump.contains("$argon2id$"));
    EXPECT_FALSE(dump.contains("correct horse"));

    QFile session(sessionPath());
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    const QByteArray sessionText = session.readAll();
    EXPECT_FALSE(sessionText.contains("correct horse"));
    EXPECT_FALSE(dump.contains(sessionText));

    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(databasePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(AuthClientTest, SessionFileIsOwnerOnlyWhateverTheUmask)
{
    const mode_t previous = ::umask(0);
    createUser(AuthClient::shared(), QStringLiteral("ada@example.org"));
    ::umask(previous);

    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(sessionPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(AuthClientTest, ATamperedSessionDoesNotSignIn)
{
    const AuthUser ada = createUser(AuthClient::shared(), QStringLiteral("ada@example.org"));
    AuthClient::shared().signOut();
    const AuthUser bob = createUser(AuthClient::shared(), QStringLiteral("bob@example.org"));

    // Bob's token with Ada's uid, then a file that is not a session at all.
    QFile file(sessionPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace(bob.uid.toUtf8(), ada.uid.toUtf8());
    for (const QByteArray &contents : {text, QByteArray("not json")}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        EXPECT_FALSE(restartedClient()->currentUser());
        EXPECT_FALSE(QFile::exists(sessionPath()));
    }
}

TEST_F(AuthClientTest, DeletingTheAccountSignsOutAndFreesTheAddress)
{
    AuthClient &client = AuthClient::shared();
    EXPECT_EQ(errorCode(client.deleteCurrentUser()), int(AuthErrorCode::NoSignedInUser));

    const AuthUser first = createUser(client, QStringLiteral("ada@example.org"));
    test::runTask(client.deleteCurrentUser());
    EXPECT_FALSE(client.currentUser());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    EXPECT_EQ(errorCode(client.signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1"))),
              int(AuthErrorCode::UserNotFound));

    const AuthUser second = createUser(client, QStringLiteral("ada@example.org"));
    EXPECT_NE(second.uid, first.uid);
}

TEST_F(AuthClientTest, StateListenersHearTheCurrentStateAndEveryChangeUntilRemoved)
{
    AuthClient &client = AuthClient::shared();
    std::vector<std::optional<AuthUser>> heard;
    auto context = std::make_unique<QObject>();
    const auto id = client.addStateListener(nullptr, [&](const std::optional<AuthUser> &user) { heard.push_back(user); });
    int contextCalls = 0;
    client.addStateListener(context.get(), [&](const std::optional<AuthUser> &) { ++contextCalls; });

    ASSERT_TRUE(test::processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_FALSE(heard[0]);

    const AuthUser ada = createUser(client, QStringLiteral("ada@example.org"));
    client.signOut();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1], ada);
    EXPECT_FALSE(heard[2]);
    EXPECT_EQ(contextCalls, 3);

    client.removeStateListener(id);
    context.reset();
    test::runTask(client.signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    EXPECT_EQ(heard.size(), 3u);
}

TEST(AccountUidTest, GeneratedUidsAreTwentyEightLettersAndDigits)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uid = AccountUid::generate();
        EXPECT_TRUE(AccountUid::isWellFormed(uid)) << uid.toStdString();
        seen.insert(uid);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_FALSE(AccountUid::isWellFormed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaa")));
    EXPECT_FALSE(AccountUid::isWellFormed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaa-")));
    EXPECT_FALSE(AccountUid::isWellFormed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaé")));
}

} // namespace
