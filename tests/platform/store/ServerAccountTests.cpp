// Accounts on the server: login roles created through the one function the
// anonymous role may call, with a SCRAM verifier the client computes.

#include "platform/store/StoreError.h"
#include "platform/store/internal/PgConnection.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <libpq-fe.h>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

class ServerAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = TestServer::instance();
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        anonymous = std::make_unique<PgConnection>(server->anonymousLogin());
    }

    // What a client sends instead of the password.
    static QByteArray verifierOf(const char *password)
    {
        // Any connection does: libpq asks it only for the server's settings.
        pg_conn *connection = PQconnectdb(qgetenv("QUORVEL_TEST_POSTGRES").constData());
        char *verifier = PQencryptPasswordConn(connection, password, "unused", "scram-sha-256");
        const QByteArray result(verifier);
        PQfreemem(verifier);
        PQfinish(connection);
        return result;
    }

    QByteArray createAccount(const QByteArray &email, const QByteArray &verifier)
    {
        return anonymous->execute("SELECT quorvel.create_account($1, $2)", {email, verifier}).bytes(0, 0);
    }

    AppError failureOf(PgConnection &connection, const char *sql, const std::vector<QByteArray> &parameters)
    {
        try {
            connection.execute(sql, parameters);
        } catch (const AppError &error) {
            return error;
        }
        ADD_FAILURE() << "the server let it through: " << sql;
        return StoreError::internal(QString());
    }

    TestServer *server = nullptr;
    std::unique_ptr<PgConnection> anonymous;
};

TEST_F(ServerAccountTest, SigningUpMakesALoginRoleThatKeepsOnlyTheVerifier)
{
    const QByteArray email = "signup" + QByteArray::number(QCoreApplication::applicationPid()) + "@example.org";
    const QByteArray uid = createAccount(email, verifierOf("correct horse"));
    EXPECT_EQ(uid.size(), 28);
    const QByteArray role = anonymous->execute("SELECT quorvel.role_of($1)", {email.toUpper()}).bytes(0, 0);
    ASSERT_FALSE(role.isEmpty());

    PgConnection owner(server->ownerLogin());
    const QByteArray stored = owner.execute("SELECT rolpassword FROM pg_authid WHERE rolname = $1", {role}).bytes(0, 0);
    EXPECT_TRUE(stored.startsWith("SCRAM-SHA-256$"));
    EXPECT_FALSE(stored.contains("correct horse"));

    // The test server trusts its socket: the role's own login, without the password.
    PgConnection account(server->ownerLogin() + " user=" + role);
    EXPECT_EQ(account.execute("SELECT quorvel.current_uid()").bytes(0, 0), uid);
    const QByteArray device = account.execute("SELECT quorvel.add_login($1)", {verifierOf("random")}).bytes(0, 0);
    PgConnection resumed(server->ownerLogin() + " user=" + device);
    EXPECT_EQ(resumed.execute("SELECT quorvel.current_uid()").bytes(0, 0), uid);
}

TEST_F(ServerAccountTest, SigningUpRefusesPasswordsBadAddressesAndAddressesInUse)
{
    const QByteArray email = "twice" + QByteArray::number(QCoreApplication::applicationPid()) + "@example.org";
    EXPECT_TRUE(StoreError::is(failureOf(*anonymous, "SELECT quorvel.create_account($1, $2)", {email, "plain password"}),
                               StoreError::InvalidArgument));
    EXPECT_TRUE(StoreError::is(
        failureOf(*anonymous, "SELECT quorvel.create_account($1, $2)", {"no address", verifierOf("x")}),
        StoreError::InvalidArgument));
    createAccount(email, verifierOf("first"));
    failureOf(*anonymous, "SELECT quorvel.create_account($1, $2)", {email, verifierOf("second")});
}

TEST_F(ServerAccountTest, TheAnonymousRoleMayDoNothingElse)
{
    for (const char *sql : {"SELECT quorvel.add_login($1)", "SELECT quorvel.create_login('x', $1)",
                            "SELECT count(*) FROM quorvel.accounts WHERE email = $1"}) {
        EXPECT_TRUE(StoreError::is(failureOf(*anonymous, sql, {verifierOf("x")}), StoreError::PermissionDenied))
            << sql;
    }
}

} // namespace
