// A new account's address that could pass for a colleague's is refused, and
// an address equal to another in its normalized form (NFKC, case-folded) is
// that address: on this computer's accounts (AuthClient) and on the server,
// whose create_account checks by itself since anyone may call it
// (store::ServerAccounts calls it without the app's check). Addresses
// accepted before still sign in.

#include "platform/auth/AddressCharacterTables.h"
#include "platform/auth/AuthClient.h"
#include "platform/auth/AuthErrorCode.h"
#include "platform/auth/PasswordHasher.h"
#include "platform/store/ServerAccounts.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreError.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "support/RunTask.h"
#include "support/TestServer.h"
#include "support/WithServices.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

using namespace quorvel;

namespace {

// Embedded signs up through AuthClient, whose accounts are in a SQLite file in the data folder;
// Server signs up through store::ServerAccounts, whose accounts are in PostgreSQL.
enum class Backend { Embedded, Server };
// accepted means one more stored account; each other value means a refusal that leaves the number
// of accounts as it was. inUse has an error code of its own, while the last four share one code
// per backend and are told apart by the words from reasonOf.
enum class Outcome { accepted, inUse, invisibleCharacter, mixedAlphabets, unusualCharacter, lookAlike };

struct AddressCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores, as googletest demands.
    const char *name;
    const char16_t *existing; // an account made before, or none
    const char16_t *typed;
    Outcome outcome;
};

// A row without an existing account is judged on the typed address alone. Equality comes from the
// normalized form: full-width U+FF42 U+FF45 U+FF4E becomes "ben" and sharp s folds to "ss", so
// both are in use, while e with diaeresis stays distinct from e and is accepted. Look-alikes
// differ even when normalized: reading each "rn" in "ernrna" as "m" gives "emma". U+0301 composes
// with "e" into one letter but has no composed form with "6", and the two accent rows end
// differently.
const AddressCase addressCases[] = {
    {"CyrillicLetterAmongLatin", u"anna@example.com", u"\u0430nna@example.com", Outcome::mixedAlphabets},
    {"GreekLetterAmongLatin", nullptr, u"anna@ex\u03b1mple.org", Outcome::mixedAlphabets},
    {"ZeroWidthSpace", u"ben.okafor@example.com", u"ben.okafor\u200b@example.com", Outcome::invisibleCharacter},
    {"LeftToRightMark", nullptr, u"ben\u200e@example.com", Outcome::invisibleCharacter},
    {"SoftHyphen", nullptr, u"be\u00adn@example.com", Outcome::invisibleCharacter},
    {"NoBreakSpace", nullptr, u"ben\u00a0okafor@example.com", Outcome::invisibleCharacter},
    {"ControlCharacter", nullptr, u"ben\u0007@example.com", Outcome::invisibleCharacter},
    {"TagCharacter", nullptr, u"ben\U000E0041@example.com", Outcome::invisibleCharacter},
    {"SameAddressInCapitals", u"ben@example.com", u"BEN@Example.COM", Outcome::inUse},
    {"SameAddressInFullWidthLetters", u"ben@example.com", u"\uff42\uff45\uff4e@example.com", Outcome::inUse},
    {"AllCyrillic", nullptr, u"\u0438\u0432\u0430\u043d@\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444",
     Outcome::accepted},
    {"LatinWithAccents", u"zoe.muller@example.com", u"zo\u00eb.m\u00fcller@example.com", Outcome::accepted},
    {"ChineseAndJapaneseWithLatin", nullptr, u"\u7530\u4e2d\u3055\u3093@example.jp", Outcome::accepted},
    {"SharpSIsDoubleS", u"anna.gruss@example.com", u"anna.gru\u00df@example.com", Outcome::inUse},
    {"PhoneticAlpha", u"anna@example.com", u"\u0251nna@example.com", Outcome::unusualCharacter},
    {"SmallCapitalB", u"ben@example.com", u"\u0299en@example.com", Outcome::unusualCharacter},
    {"BrailleBlank", u"ben.h6@example.com", u"ben.h6\u2800@example.com", Outcome::unusualCharacter},
    {"LisuLetter", u"ben@example.com", u"\ua4d0en@example.com", Outcome::unusualCharacter},
    {"AccentOnADigit", u"ben.h6@example.com", u"ben.h6\u0301@example.com", Outcome::unusualCharacter},
    {"AccentOnALetter", u"rene@example.com", u"rene\u0301@example.com", Outcome::accepted},
    {"RnForM", u"emma@example.com", u"ernrna@example.com", Outcome::lookAlike},
    {"DigitOneForLetterL", u"lena@example.com", u"1ena@example.com", Outcome::lookAlike},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// AddressCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const AddressCase &row, std::ostream *out)
{
    *out << row.name;
}

// Together with the overload for AddressCase this makes a failing parameter read like (Server,
// RnForM).
void PrintTo(Backend backend, std::ostream *out)
{
    *out << (backend == Backend::Server ? "Server" : "Embedded");
}

// Each test gets a pair of backend and row. The helpers below hide the backend, so the test body
// branches on it only for signing out and for the expected error codes.
class SignUpAddressTest : public test::WithServices<AuthClient>,
                          public ::testing::WithParamInterface<std::tuple<Backend, AddressCase>>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        if (backend() == Backend::Server) {
            // A skip in SetUp also keeps the test body from running, so a Server row never reaches
            // the helpers with a null server.
            server = test::TestServer::instance();
            if (!server)
                GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
            // The accounts earlier rows made (TestServer's own sign in at example.org).
            server->execute("DELETE FROM quorvel.accounts WHERE email NOT LIKE '%@example.org'");
        }
    }

    // std::get by type works only while the tuple holds each of the two types once.
    Backend backend() const { return std::get<Backend>(GetParam()); }
    const AddressCase &addressCase() const { return std::get<AddressCase>(GetParam()); }

    // Signs up with `email`: the failure, or none.
    std::optional<AppError> signUp(const QString &email)
    {
        // An AppError from either backend becomes the return value, so the test can look at its
        // code and text. Any other exception passes through and fails the test.
        try {
            if (backend() == Backend::Server)
                store::ServerAccounts(store::ServerAddress(server->address())).signUp(email, password, {});
            else
                test::runTask(services().createUser(email, password));
            return std::nullopt;
        } catch (const AppError &error) {
            return error;
        }
    }

    // The accounts stored here (beside the test server's own).
    int accountCount()
    {
        // The filter must match the DELETE in SetUp: the example.org accounts are neither removed
        // nor counted.
        if (backend() == Backend::Server)
            return server->value("SELECT count(*) FROM quorvel.accounts WHERE email NOT LIKE '%@example.org'").toInt();
        // Reads the file through a connection of its own, so the count shows what was really
        // stored and not what the client reports.
        store::SqliteConnection file(dataFolder() + QStringLiteral("/store.sqlite"));
        // A refusal before the accounts' first use leaves no table.
        if (!file.cached(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'auth_accounts'"))->step())
            return 0;
        // Made only once the table is known to exist, since SQLite cannot prepare a statement that
        // names a missing table.
        auto count = file.cached(QStringLiteral("SELECT count(*) FROM auth_accounts"));
        return count->step() ? int(count->columnInteger(0)) : 0;
    }

    const QString password = QStringLiteral("secret1");
    // Stays null for Embedded rows; use it only after checking backend().
    test::TestServer *server = nullptr;
};

// What the refusal says: the app's sentence, or the server's reason.
const char *reasonOf(Outcome outcome)
{
    // The default serves invisibleCharacter. accepted and inUse would land there too, but the test
    // asks for a reason only with the four outcomes that have one. The phrases are fragments: the
    // app's sentence and the server's reason may differ around them, but both must contain them.
    switch (outcome) {
    case Outcome::mixedAlphabets:
        return "different alphabets";
    case Outcome::unusualCharacter:
        return "a character not used in addresses";
    case Outcome::lookAlike:
        return "looks like an existing account";
    default:
        return "invisible or control character";
    }
}

TEST_P(SignUpAddressTest, IsAcceptedOnlyWhenItCannotPassForAnother)
{
    const AddressCase &row = addressCase();
    // The first account has to succeed, or the row would prove nothing about the second address.
    if (row.existing) {
        const std::optional<AppError> failure = signUp(QString::fromUtf16(row.existing));
        // The streamed message is evaluated only when the assertion fails, so failure is
        // dereferenced only when it holds an error.
        ASSERT_FALSE(failure) << failure->description().toStdString();
    }
    // Signing up through the client can leave a session, which must not carry over into the
    // attempt under test. The Server path does not go through services() and needs no sign-out.
    if (backend() == Backend::Embedded)
        services().signOut();

    // Counted after the existing account is in, so only the typed address can change the number.
    const int before = accountCount();
    const std::optional<AppError> failure = signUp(QString::fromUtf16(row.typed));
    switch (row.outcome) {
    case Outcome::accepted:
        EXPECT_FALSE(failure) << failure->description().toStdString();
        EXPECT_EQ(accountCount(), before + 1);
        // Returns past the last check, which expects an unchanged count.
        return;
    case Outcome::inUse:
        // ASSERT rather than EXPECT: the lines below dereference failure, so the test must stop
        // here if there was none.
        ASSERT_TRUE(failure);
        if (backend() == Backend::Server)
            EXPECT_TRUE(store::StoreError::is(*failure, store::StoreError::AlreadyExists));
        else
            EXPECT_EQ(failure->code(), int(AuthErrorCode::EmailAlreadyInUse));
        break;
    case Outcome::invisibleCharacter:
    case Outcome::mixedAlphabets:
    case Outcome::unusualCharacter:
    case Outcome::lookAlike:
        ASSERT_TRUE(failure);
        if (backend() == Backend::Server)
            EXPECT_TRUE(store::StoreError::is(*failure, store::StoreError::InvalidArgument));
        else
            EXPECT_EQ(failure->code(), int(AuthErrorCode::UnsafeEmail));
        // The code is the same for all four outcomes, so only this text shows that the address was
        // refused for the right reason. Without it a mixed-alphabet address refused as a
        // look-alike would pass.
        EXPECT_TRUE(failure->description().contains(QLatin1String(reasonOf(row.outcome))))
            << failure->description().toStdString();
        break;
    }
    // Reached by the refusals only: an error must not come with a stored account.
    EXPECT_EQ(accountCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SignUpAddressTest,
                         ::testing::Combine(::testing::Values(Backend::Embedded, Backend::Server),
                                            ::testing::ValuesIn(addressCases)),
                         [](const auto &info) {
                             // Builds names such as RnForM_Server. The suffix keeps the two runs
                             // of one row apart, as googletest does not allow duplicate names.
                             const Backend backend = std::get<Backend>(info.param);
                             return std::string(std::get<AddressCase>(info.param).name)
                                 + (backend == Backend::Server ? "_Server" : "_Embedded");
                         });

class EarlierAddressTest : public test::WithServices<AuthClient>
{
};

// Accounts stored by an earlier version, which keyed addresses by case
// alone and had no checks for look-alikes: each signs in with its address,
// and a new address equal to one of them in the normalized form is in use.
TEST_F(EarlierAddressTest, AccountsMadeBeforeStillSignInAndTheirAddressesStayTaken)
{
    // Holds a zero width space, which a new sign-up is refused for.
    const QString invisible = QStringLiteral("ben\u200b@example.com");
    const QString fullWidth = QStringLiteral("\uff41da@example.com");
    {
        // The braces end the statement and the connection before the client works with the same
        // file.
        store::SqliteConnection file(dataFolder() + QStringLiteral("/store.sqlite"));
        file.execute("CREATE TABLE auth_accounts (uid TEXT PRIMARY KEY NOT NULL, email TEXT NOT NULL,"
                     " email_key TEXT NOT NULL UNIQUE, password_hash BLOB NOT NULL, session_token_hash BLOB)");
        auto insert = file.cached(
            QStringLiteral("INSERT INTO auth_accounts (uid, email, email_key, password_hash) VALUES (?1, ?2, ?3, ?4)"));
        const QByteArray hash = PasswordHasher::hash(QStringLiteral("secret1"));
        // The third value is email_key, written as the address stands and not in normalized form.
        // The uids differ in their letter because uid is the primary key.
        insert->bind(1, QString(28, QLatin1Char('b'))).bind(2, invisible).bind(3, invisible).bind(4, hash).run();
        // SQLite refuses new bindings on a statement that has run until it is reset.
        insert->reset();
        insert->bind(1, QString(28, QLatin1Char('a'))).bind(2, fullWidth).bind(3, fullWidth).bind(4, hash).run();
    }
    for (const QString &email : {invisible, fullWidth}) {
        // The account must come back with the address exactly as stored, not with its normalized
        // form.
        EXPECT_EQ(test::runTask(services().signIn(email, QStringLiteral("secret1"))).email, email);
        services().signOut();
    }
    try {
        test::runTask(services().createUser(QStringLiteral("ADA@example.com"), QStringLiteral("secret1")));
        ADD_FAILURE() << "a second account of the same address";
    } catch (const AppError &error) {
        EXPECT_EQ(error.code(), int(AuthErrorCode::EmailAlreadyInUse));
    }
}

TEST(EarlierServerAddressTest, AnAccountMadeBeforeStillFindsItsRole)
{
    test::TestServer *server = test::TestServer::instance();
    if (!server)
        GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
    server->clear();
    const QByteArray invisible = QStringLiteral("ben\u200b@example.com").toUtf8();
    // Written straight into the table, past create_account, which would refuse the zero width
    // space.
    server->execute("INSERT INTO quorvel.accounts (role_name, uid, email) VALUES ('quorvel_earlier', $1, $2)",
                    {QByteArray(28, 'e'), invisible});
    EXPECT_EQ(server->value("SELECT quorvel.role_of($1)", {invisible}), "quorvel_earlier");
}

// The server's tables of characters are what this build's ICU says: made
// by tools/address-characters, checked here so that they never drift from
// the app's own checks.
TEST(AddressCharacterTablesTest, TheServersTablesAreThoseOfThisBuildsICU)
{
    QFile file(QStringLiteral(SERVER_CHARACTERS_SQL));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares byte for byte, line endings included, so building with an ICU whose character data
    // gives other tables fails here until the SQL file is made again.
    EXPECT_TRUE(file.readAll() == AddressCharacterTables::sql())
        << "server/2-characters.sql is out of date: run tools/address-characters";
}

} // namespace
