// Accounts on the server: login roles created through the one function the
// anonymous role may call, with a SCRAM verifier the client computes.

#include "platform/store/ServerAccounts.h"
#include "platform/store/StoreError.h"
#include "platform/store/internal/PgConnection.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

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

    PgConnection account(server->ownerLogin() + " user=" + role + " password='correct horse'");
    EXPECT_EQ(account.execute("SELECT quorvel.current_uid()").bytes(0, 0), uid);
    const QByteArray device = account.execute("SELECT quorvel.add_login($1)", {verifierOf("random")}).bytes(0, 0);
    PgConnection resumed(server->ownerLogin() + " user=" + device + " password=random");
    EXPECT_EQ(resumed.execute("SELECT quorvel.current_uid()").bytes(0, 0), uid);

    // Neither login can take the server's connections from everyone else.
    for (const QByteArray &login : {role, device})
        EXPECT_EQ(owner.execute("SELECT rolconnlimit FROM pg_roles WHERE rolname = $1", {login}).bytes(0, 0), "8");
}

TEST_F(ServerAccountTest, SigningUpRefusesPasswordsBadAddressesAndAddressesInUse)
{
    const QByteArray email = "twice" + QByteArray::number(QCoreApplication::applicationPid()) + "@example.org";
    EXPECT_TRUE(
        StoreError::is(failureOf(*anonymous, "SELECT quorvel.create_account($1, $2)", {email, "plain password"}),
                       StoreError::InvalidArgument));
    EXPECT_TRUE(
        StoreError::is(failureOf(*anonymous, "SELECT quorvel.create_account($1, $2)", {"no address", verifierOf("x")}),
                       StoreError::InvalidArgument));
    createAccount(email, verifierOf("first"));
    failureOf(*anonymous, "SELECT quorvel.create_account($1, $2)", {email, verifierOf("second")});
}

// One account cannot take the server's connections by making login after
// login: it keeps five computers' logins, a further one ends the oldest
// and that login's open connections.
TEST_F(ServerAccountTest, AnAccountKeepsABoundedNumberOfLoginsAndTheirConnections)
{
    const QByteArray email = "hoarder" + QByteArray::number(QCoreApplication::applicationPid()) + "@example.org";
    const QByteArray uid = createAccount(email, verifierOf("password"));
    const QByteArray role = anonymous->execute("SELECT quorvel.role_of($1)", {email}).bytes(0, 0);
    PgConnection account(server->ownerLogin() + " user=" + role + " password=password");
    const QByteArray verifier = verifierOf("computer");
    std::vector<QByteArray> logins;
    for (int made = 0; made < 7; ++made)
        logins.push_back(account.execute("SELECT quorvel.add_login($1)", {verifier}).bytes(0, 0));
    // Seven made, five kept: the third is now the oldest login that logs in.
    PgConnection oldestConnection(server->ownerLogin() + " user=" + logins[2] + " password=computer");
    logins.push_back(account.execute("SELECT quorvel.add_login($1)", {verifier}).bytes(0, 0));

    PgConnection owner(server->ownerLogin());
    EXPECT_EQ(owner
                  .execute("SELECT count(*) FROM pg_roles r JOIN quorvel.logins l ON l.role_name = r.rolname"
                           " WHERE l.uid = $1 AND r.rolcanlogin",
                           {uid})
                  .bytes(0, 0),
              "5");
    for (std::size_t index = 0; index < logins.size(); ++index) {
        const bool kept = index >= logins.size() - 5;
        EXPECT_EQ(owner.execute("SELECT rolcanlogin FROM pg_roles WHERE rolname = $1", {logins[index]}).bytes(0, 0),
                  kept ? "t" : "f")
            << "login " << index;
    }
    EXPECT_THROW(oldestConnection.execute("SELECT 1"), AppError);
}

TEST_F(ServerAccountTest, TheAnonymousRoleMayDoNothingElse)
{
    for (const char *sql : {"SELECT quorvel.add_login($1)", "SELECT quorvel.create_login('x', $1)",
                            "SELECT count(*) FROM quorvel.accounts WHERE email = $1"}) {
        EXPECT_TRUE(StoreError::is(failureOf(*anonymous, sql, {verifierOf("x")}), StoreError::PermissionDenied)) << sql;
    }
}

// The client's side of the accounts: what the app's sign-in and sign-up call.
class ServerAccountsTest : public ServerAccountTest
{
protected:
    static QString uniqueEmail(const char *name)
    {
        return QStringLiteral("%1%2@example.org").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
    }

    ServerAccounts accounts() const { return ServerAccounts(ServerAddress(server->address())); }

    static AppError failureOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const AppError &error) {
            return error;
        }
        ADD_FAILURE() << "no failure";
        return StoreError::internal(QString());
    }

    QByteArray uidAs(const DeviceLogin &login) const
    {
        PgConnection device(ServerAddress(server->address()).parameters(login.role, login.secret));
        return device.execute("SELECT quorvel.current_uid()").bytes(0, 0);
    }
};

TEST_F(ServerAccountsTest, SigningUpAndInGivesEachComputerALoginOfItsOwn)
{
    const QString email = uniqueEmail("both");
    // The profile shows the address the account signs in with, as the rules require.
    const DeviceLogin first = accounts().signUp(email, QStringLiteral("secret password"), [&](const QString &uid) {
        return std::vector<DocumentWrite>{
            DocumentWrite::set("users/" + uid, Map{{"email", Value(email)}}, SetMode::Replace, {})};
    });
    const DeviceLogin second = accounts().signIn(email.toUpper(), QStringLiteral("secret password"));
    EXPECT_EQ(second.uid, first.uid);
    EXPECT_NE(second.role, first.role);
    EXPECT_NE(second.secret, first.secret);
    EXPECT_EQ(uidAs(first), first.uid.toUtf8());
    EXPECT_EQ(uidAs(second), first.uid.toUtf8());
    // The first writes were made as the new account.
    PgConnection owner(server->ownerLogin());
    EXPECT_EQ(owner
                  .execute("SELECT count(*) FROM quorvel.documents WHERE collection = 'users' AND document_id = $1",
                           {first.uid.toUtf8()})
                  .bytes(0, 0),
              "1");

    accounts().endLogin(first);
    EXPECT_TRUE(StoreError::is(failureOf([&] { uidAs(first); }), StoreError::Unauthenticated));
    EXPECT_EQ(uidAs(second), first.uid.toUtf8());
}

TEST_F(ServerAccountsTest, FailuresSayWhatWentWrong)
{
    const QString email = uniqueEmail("failures");
    accounts().signUp(email, QStringLiteral("right password"), {});
    const struct
    {
        const char *name;
        std::function<void()> call;
        StoreError::Code code;
    } cases[] = {
        {"address in use", [&] { accounts().signUp(email, QStringLiteral("other"), {}); }, StoreError::AlreadyExists},
        {"wrong password", [&] { accounts().signIn(email, QStringLiteral("wrong password")); },
         StoreError::Unauthenticated},
        {"no such account", [&] { accounts().signIn(uniqueEmail("nobody"), QStringLiteral("x")); },
         StoreError::NotFound},
        {"bad e-mail", [&] { accounts().signUp(QStringLiteral("no address"), QStringLiteral("x"), {}); },
         StoreError::InvalidArgument},
        {"no server there",
         [] {
             ServerAccounts(ServerAddress(QStringLiteral("host=/nonexistent/quorvel")))
                 .signIn(QStringLiteral("a@b.org"), QStringLiteral("x"));
         },
         StoreError::Unavailable},
        // Only the server's own words at the start say it is out of
        // connections, not a path (or host name) that holds them.
        {"no server in a folder named like a busy server's words",
         [] {
             ServerAccounts(ServerAddress(QStringLiteral("host='/nonexistent/too many connections'")))
                 .signIn(QStringLiteral("a@b.org"), QStringLiteral("x"));
         },
         StoreError::Unavailable},
        {"a database that is not there",
         [&] {
             ServerAccounts(ServerAddress(server->address() + QStringLiteral(" dbname=nowhere")))
                 .signIn(email, QStringLiteral("right password"));
         },
         StoreError::PermissionDenied},
    };
    for (const auto &row : cases) {
        const AppError error = failureOf(row.call);
        EXPECT_TRUE(StoreError::is(error, row.code)) << row.name << ": " << error.description().toStdString();
    }
}

// A server with no connection to spare is busy, not "not set up for this
// app": the database's share of the server's connections is used up.
TEST_F(ServerAccountsTest, AServerOutOfConnectionsIsBusy)
{
    const QString email = uniqueEmail("crowded");
    accounts().signUp(email, QStringLiteral("password"), {});
    server->execute("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I CONNECTION LIMIT 0', current_database()); END $$");
    const AppError signUp = failureOf([&] { accounts().signUp(uniqueEmail("crowded2"), QStringLiteral("x"), {}); });
    const AppError signIn = failureOf([&] { accounts().signIn(email, QStringLiteral("password")); });
    server->execute("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I CONNECTION LIMIT -1', current_database()); END $$");
    // The account's own role out of connections (its computers hold them all).
    const QByteArray role =
        server->value("SELECT role_name FROM quorvel.accounts WHERE email = lower($1)", {email.toUtf8()});
    server->execute(("ALTER ROLE \"" + role + "\" CONNECTION LIMIT 0").constData());
    const AppError signInOverItsLimit = failureOf([&] { accounts().signIn(email, QStringLiteral("password")); });
    server->execute(("ALTER ROLE \"" + role + "\" CONNECTION LIMIT 8").constData());
    for (const AppError &error : {signUp, signIn, signInOverItsLimit}) {
        EXPECT_TRUE(StoreError::is(error, StoreError::DeadlineExceeded)) << error.description().toStdString();
        EXPECT_EQ(error.description(),
                  QStringLiteral("The server has no connection to spare for this sign-in right now."));
    }
}

// A stranger who holds every connection the anonymous login may have
// (connections of the database's share here, so that other suites sharing
// the server are not held up) stops sign-up only for the anonymous
// sessions' bound: the server's watch ends them by its clock, busy or idle,
// whether or not anyone signs in. The bound (10 s) is made 100 ms once the
// connections are held; the test waits in real time for the server's clock.
TEST_F(ServerAccountsTest, AStrangerHoldingTheAnonymousConnectionsHoldsUpSignUpOnlyForTheirBound)
{
    anonymous.reset();
    // The limit counts every session of the database, the owner's too.
    const int others =
        server
            ->value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND usesysid IS NOT NULL")
            .toInt();
    server->execute(("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I CONNECTION LIMIT " + QByteArray::number(others + 30)
                     + "', current_database()); END $$")
                        .constData());
    std::vector<std::unique_ptr<PgConnection>> held;
    for (int index = 0; index < 30; ++index) {
        held.push_back(std::make_unique<PgConnection>(server->anonymousLogin()));
        held.back()->execute("SET statement_timeout = 0");
    }
    const AppError whileHeld =
        failureOf([&] { accounts().signUp(uniqueEmail("heldup"), QStringLiteral("password"), {}); });
    EXPECT_TRUE(StoreError::is(whileHeld, StoreError::DeadlineExceeded)) << whileHeld.description().toStdString();

    const QByteArray bound = server->value("SELECT anonymous_session::text FROM quorvel.session_bounds");
    server->execute("UPDATE quorvel.session_bounds SET anonymous_session = '100 ms'");
    const auto start = std::chrono::steady_clock::now();
    while (server->value("SELECT count(*) FROM pg_stat_activity"
                         " WHERE datname = current_database() AND usename = 'quorvel_anonymous'")
               != "0"
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Back to the bound before, so that the sign-up itself is not cut short
    // on a loaded machine.
    server->execute("UPDATE quorvel.session_bounds SET anonymous_session = $1::interval", {bound});
    EXPECT_LT(waited, std::chrono::seconds(2));
    // Another address: the held-up attempt may still have reached the server
    // as its deadline passed, and made its account.
    try {
        accounts().signUp(uniqueEmail("afterbound"), QStringLiteral("password"), {});
    } catch (const AppError &error) {
        ADD_FAILURE() << "no sign-up once the bound passed: " << error.description().toStdString();
    }
    server->execute("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I CONNECTION LIMIT -1', current_database()); END $$");
    for (const auto &connection : held)
        EXPECT_THROW(connection->execute("SELECT 1"), AppError);
}

// Every role may change its own password and session defaults, the public
// anonymous login included; the defaults below are set for this process's
// database only, so that other suites sharing the server go on unharmed.
class PublicLoginTest : public ServerAccountsTest
{
protected:
    void TearDown() override
    {
        if (server)
            restoreTheAnonymousRole();
        ServerAccountsTest::TearDown();
    }

    void restoreTheAnonymousRole()
    {
        server->execute("ALTER ROLE quorvel_anonymous PASSWORD 'quorvel-anonymous'");
        server->execute("DO $$ BEGIN EXECUTE format('ALTER ROLE quorvel_anonymous IN DATABASE %I RESET ALL',"
                        " current_database()); END $$");
    }
};

// `setting` (no quotes in it) as the connected role's own default in this database.
QByteArray asOwnDefault(const char *setting)
{
    return QByteArray("DO $$ BEGIN EXECUTE format('ALTER ROLE current_user IN DATABASE %I SET ") + setting
        + "', current_database()); END $$";
}

TEST_F(PublicLoginTest, WhatTheAnonymousLoginChangesOfItselfLocksNobodyOut)
{
    const struct
    {
        const char *name;
        std::vector<QByteArray> statements;
    } cases[] = {
        {"its password changed", {"ALTER ROLE current_user PASSWORD 'taken over'"}},
        {"read-only by default", {asOwnDefault("default_transaction_read_only = on")}},
        {"a statement limit of 1 ms", {asOwnDefault("statement_timeout = 1")}},
        {"a lock limit of 1 ms and serializable transactions",
         {asOwnDefault("lock_timeout = 1"), asOwnDefault("default_transaction_isolation = serializable")}},
    };
    int number = 0;
    for (const auto &row : cases) {
        for (const QByteArray &statement : row.statements)
            anonymous->execute(statement.constData());
        const QString email = uniqueEmail(QByteArray("victim" + QByteArray::number(++number)).constData());
        try {
            const DeviceLogin made = accounts().signUp(email, QStringLiteral("password"), {});
            EXPECT_EQ(accounts().signIn(email, QStringLiteral("password")).uid, made.uid) << row.name;
        } catch (const AppError &error) {
            ADD_FAILURE() << row.name << ": " << error.description().toStdString();
        }
        restoreTheAnonymousRole();
    }
}

TEST_F(ServerAccountsTest, ADeletedAccountLogsInNoMore)
{
    const QString email = uniqueEmail("deleted");
    const DeviceLogin login = accounts().signUp(email, QStringLiteral("password"), {});
    accounts().deleteAccount(login);
    EXPECT_TRUE(StoreError::is(failureOf([&] { uidAs(login); }), StoreError::Unauthenticated));
    EXPECT_TRUE(
        StoreError::is(failureOf([&] { accounts().signIn(email, QStringLiteral("password")); }), StoreError::NotFound));
    // The address is free again.
    EXPECT_FALSE(accounts().signUp(email, QStringLiteral("password"), {}).uid.isEmpty());
}

TEST(ServerAddressTest, TheTypedAddressBecomesTheLoginOfAnAccount)
{
    const struct
    {
        const char *typed;
        const char *parameters;
    } cases[] = {
        {"db.example.org", "host='db.example.org' dbname='quorvel'"},
        {" db.example.org:6543/team ", "host='db.example.org' port='6543' dbname='team'"},
        {"postgresql://admin:pw@db.example.org/team?sslmode=verify-full",
         "host='db.example.org' dbname='team' sslmode='verify-full'"},
        {"host=/run/db user=admin sslmode=require", "host='/run/db' sslmode='require' dbname='quorvel'"},
    };
    for (const auto &row : cases) {
        const QByteArray parameters = ServerAddress(QString::fromUtf8(row.typed))
                                          .parameters(QStringLiteral("quorvel_x"), QStringLiteral(R"(it's\)"));
        for (const QByteArray &part : QByteArray(row.parameters).split(' '))
            EXPECT_TRUE(parameters.contains(part)) << row.typed << " -> " << parameters.toStdString();
        EXPECT_TRUE(parameters.endsWith(R"(user='quorvel_x' password='it\'s\\')")) << parameters.toStdString();
        EXPECT_FALSE(parameters.contains("admin")) << row.typed;
    }
    for (const char *bad : {"", "   ", "postgresql://db.example.org:notaport/x?nonsense=1", "host='unterminated"}) {
        try {
            ServerAddress{QString::fromUtf8(bad)};
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const AppError &error) {
            EXPECT_TRUE(StoreError::is(error, StoreError::InvalidArgument)) << bad;
        }
    }
}

} // namespace
