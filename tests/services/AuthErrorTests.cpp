/*
 * Checks how AuthError turns a failed sign-in or account creation into a kind, and the kind into
 * the text shown to the user. The result depends on the error's domain and code and on the
 * operation. What cannot be placed becomes `unknown`, which keeps the original error so that its
 * description can still be shown. The last test installs a translation table through a static call
 * and has to take it out again.
 */
#include "services/AuthError.h"

#include "platform/auth/AuthErrorCode.h"
#include "platform/auth/EmailAddressCheck.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

using Kind = AuthError::Kind;
using Operation = AuthError::Operation;

TEST(AuthErrorTest, MapsEveryCodeByOperation)
{
    // Each row holds one code and the kind expected from it under either operation. WrongPassword,
    // for example, gives wrongPassword at sign-in but unknown at account creation, and
    // EmailAlreadyInUse is the reverse.
    const struct
    {
        AuthErrorCode code;
        Kind signIn;
        Kind createAccount;
    } table[] = {
        {AuthErrorCode::EmailAlreadyInUse, Kind::unknown, Kind::emailAlreadyInUse},
        {AuthErrorCode::InvalidEmail, Kind::invalidEmail, Kind::invalidEmail},
        {AuthErrorCode::WrongPassword, Kind::wrongPassword, Kind::unknown},
        {AuthErrorCode::UserNotFound, Kind::userNotFound, Kind::unknown},
        {AuthErrorCode::NetworkError, Kind::networkError, Kind::networkError},
        {AuthErrorCode::WeakPassword, Kind::unknown, Kind::weakPassword},
        {AuthErrorCode::UnsafeEmail, Kind::unknown, Kind::unsafeEmail},
        {AuthErrorCode::InternalError, Kind::unknown, Kind::unknown},
    };
    for (const auto &row : table) {
        // Both calls get the same error, so a difference between the two kinds can come only from
        // the operation.
        const AppError error = authError(row.code);
        const AuthError signIn = AuthError::fromFailure(error, Operation::signIn);
        const AuthError creation = AuthError::fromFailure(error, Operation::createAccount);
        EXPECT_EQ(signIn.kind(), row.signIn) << int(row.code);
        EXPECT_EQ(creation.kind(), row.createAccount) << int(row.code);
        // Only `unknown` carries the original error.
        EXPECT_EQ(signIn.underlying().has_value(), row.signIn == Kind::unknown);
        EXPECT_EQ(creation.underlying().has_value(), row.createAccount == Kind::unknown);
    }
}

TEST(AuthErrorTest, UserFacingTexts)
{
    const struct
    {
        Kind kind;
        const char *text;
    } texts[] = {
        {Kind::invalidEmail, "Please enter a valid email address"},
        {Kind::weakPassword, "Password should be at least 6 characters"},
        {Kind::emailAlreadyInUse, "This email is already registered"},
        {Kind::wrongPassword, "Incorrect password"},
        {Kind::userNotFound, "No account found with this email"},
        {Kind::networkError, "Network error. Please check your connection"},
    };
    for (const auto &entry : texts)
        EXPECT_EQ(AuthError(entry.kind).errorDescription(), QString::fromUtf8(entry.text));

    // A network error that says which server cannot be reached.
    const AppError unreachable(errorDomain::auth, int(AuthErrorCode::NetworkError),
                               QStringLiteral("The server at “db.example.org” cannot be reached."));
    // The fixed text for a network error has no final full stop, so the error's own description is
    // joined to it with a full stop and a space.
    EXPECT_EQ(AuthError::fromFailure(unreachable, Operation::signIn).errorDescription(),
              QStringLiteral("Network error. Please check your connection. The server at “db.example.org” cannot be "
                             "reached."));

    // An address refused as one that could pass for another: the reason.
    for (const auto flaw : {EmailAddressCheck::Flaw::hiddenCharacter, EmailAddressCheck::Flaw::mixedScripts,
                            EmailAddressCheck::Flaw::unusualCharacter, EmailAddressCheck::Flaw::lookAlike}) {
        const AppError refusal = EmailAddressCheck::refusal(flaw);
        // The refusal's description is shown as it stands, without the "An error occurred: " that
        // `unknown` puts in front.
        EXPECT_EQ(AuthError::fromFailure(refusal, Operation::createAccount).errorDescription(), refusal.description());
    }
    // The loop only shows that a description passes through unchanged, so this case pins the
    // actual wording of one refusal.
    EXPECT_EQ(AuthError::fromFailure(EmailAddressCheck::refusal(EmailAddressCheck::Flaw::mixedScripts),
                                     Operation::createAccount)
                  .errorDescription(),
              QStringLiteral("This email address mixes letters of different alphabets, such as Latin and Cyrillic, so "
                             "it could pass for another address. Type it in one alphabet."));

    // A code the table does not know, and an error of another domain.
    const AppError strange(errorDomain::auth, 17010, QStringLiteral("Too many requests."));
    // Being in the auth domain is not enough: a code without a kind of its own falls back to
    // `unknown`, and the user still sees the description behind the prefix.
    EXPECT_EQ(AuthError::fromFailure(strange, Operation::signIn).errorDescription(),
              QStringLiteral("An error occurred: Too many requests."));
    // A code has a meaning only within its domain, so a number that comes from the store must not
    // be looked up as an auth code.
    const AppError storeFailure(QStringLiteral("DocumentStore"), 17007, QStringLiteral("The disk is full."));
    const AuthError mapped = AuthError::fromFailure(storeFailure, Operation::createAccount);
    EXPECT_EQ(mapped.kind(), Kind::unknown);
    EXPECT_EQ(mapped.errorDescription(), QStringLiteral("An error occurred: The disk is full."));
}

TEST(AuthErrorTest, TextsComeFromTheLocalizationTableExceptNoSuchAccount)
{
    Localization table;
    // The entry for the missing account is here on purpose. Without it, an untranslated text would
    // prove nothing, since there would be no translation to ignore.
    table.setTable({{"Incorrect password", "Falsches Passwort"},
                    {"No account found with this email", "Kein Konto"},
                    {"An error occurred: ", "Fehler: "}});
    Localization::install(&table);
    EXPECT_EQ(AuthError(Kind::wrongPassword).errorDescription(), QStringLiteral("Falsches Passwort"));
    EXPECT_EQ(AuthError(Kind::userNotFound).errorDescription(), QStringLiteral("No account found with this email"));
    // Only the prefix is looked up in the table; the description of the original error follows it
    // unchanged.
    EXPECT_EQ(AuthError::unknown(AppError("X", 1, "Boom.")).errorDescription(), QStringLiteral("Fehler: Boom."));
    // The installed table is a local object, so its pointer must be withdrawn before the test
    // returns, or later lookups would use a dead object. The checks above are expectations, not
    // assertions, so a failed one still reaches this line.
    Localization::install(nullptr);
}

} // namespace
