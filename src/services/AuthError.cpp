/*
 * Turns a failure of the authentication client into a kind of error, and the kind into the text
 * shown to the user. fromFailure looks the code up in one table with a column per operation; a
 * failure that fits no kind is kept whole as the underlying error, so errorDescription can still
 * show its text.
 */
#include "AuthError.h"

#include "platform/auth/AuthErrorCode.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"

namespace quorvel {

namespace {

struct Mapping
{
    AuthErrorCode code;
    AuthError::Kind signIn;
    AuthError::Kind createAccount;
};

using Kind = AuthError::Kind;

// Kind::unknown in a column means that the code has no text of its own for that operation.
// EmailAlreadyInUse, for example, becomes emailAlreadyInUse when creating an account, but on
// sign-in falls through to the general text with the failure's description.
constexpr Mapping mappings[] = {
    {AuthErrorCode::EmailAlreadyInUse, Kind::unknown, Kind::emailAlreadyInUse},
    {AuthErrorCode::InvalidEmail, Kind::invalidEmail, Kind::invalidEmail},
    {AuthErrorCode::UnsafeEmail, Kind::unknown, Kind::unsafeEmail},
    {AuthErrorCode::WrongPassword, Kind::wrongPassword, Kind::unknown},
    {AuthErrorCode::UserNotFound, Kind::userNotFound, Kind::unknown},
    {AuthErrorCode::NetworkError, Kind::networkError, Kind::networkError},
    {AuthErrorCode::WeakPassword, Kind::unknown, Kind::weakPassword},
};

} // namespace

AuthError::AuthError(Kind kind)
    : m_kind(kind)
{
}

AuthError AuthError::unknown(AppError underlying)
{
    AuthError error(Kind::unknown);
    error.m_underlying = std::move(underlying);
    return error;
}

AuthError AuthError::fromFailure(const AppError &error, Operation operation)
{
    // Codes are compared as plain numbers, so the domain must match first: another domain may use
    // the same number for something else.
    if (error.domain() == errorDomain::auth) {
        for (const Mapping &mapping : mappings) {
            if (int(mapping.code) != error.code())
                continue;
            const Kind kind = operation == Operation::signIn ? mapping.signIn : mapping.createAccount;
            // Compares with the standard text for this code; only a description that differs from
            // it is worth keeping as detail.
            const bool saysMore = error.description() != authError(mapping.code).description();
            // It says which server cannot be reached, or why the address was refused.
            if ((kind == Kind::networkError || kind == Kind::unsafeEmail) && saysMore) {
                AuthError failure(kind);
                failure.m_detail = error.description();
                return failure;
            }
            if (kind != Kind::unknown)
                return AuthError(kind);
        }
    }
    return unknown(error);
}

QString AuthError::errorDescription() const
{
    switch (m_kind) {
    case Kind::unknown:
        // Without an underlying error only the opening words are shown.
        return localized(QStringLiteral("An error occurred: "))
            + (m_underlying ? m_underlying->description() : QString());
    case Kind::invalidEmail:
        return localized(QStringLiteral("Please enter a valid email address"));
    case Kind::unsafeEmail:
        // Here the detail replaces the standard text, whereas for a network error it is appended
        // after a full stop.
        return m_detail.isEmpty() ? localized(authError(AuthErrorCode::UnsafeEmail).description())
                                  : localized(m_detail);
    case Kind::weakPassword:
        return localized(QStringLiteral("Password should be at least 6 characters"));
    case Kind::emailAlreadyInUse:
        return localized(QStringLiteral("This email is already registered"));
    case Kind::wrongPassword:
        return localized(QStringLiteral("Incorrect password"));
    case Kind::userNotFound:
        // Shown as is: this text is not in the localization table.
        return QStringLiteral("No account found with this email");
    case Kind::networkError: {
        const QString text = localized(QStringLiteral("Network error. Please check your connection"));
        return m_detail.isEmpty() ? text : text + QStringLiteral(". ") + m_detail;
    }
    }
    return {};
}

} // namespace quorvel
