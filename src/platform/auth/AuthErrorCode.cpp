/*
 * Turns an authentication code into an AppError. authError takes the fixed sentence for the code
 * from describe, appends the detail if there is one, and puts both under errorDomain::auth with
 * the code's number.
 */
#include "AuthErrorCode.h"

#include "platform/system/ErrorDomains.h"

namespace quorvel {

namespace {
QString describe(AuthErrorCode code)
{
    // Without a default label, compilers that check enum switches can point out a code that has no
    // sentence; a number cast from outside the enum falls through to the last return.
    switch (code) {
    case AuthErrorCode::EmailAlreadyInUse:
        return QStringLiteral("The email address is already in use by another account.");
    case AuthErrorCode::InvalidEmail:
        return QStringLiteral("The email address is badly formatted.");
    case AuthErrorCode::WrongPassword:
        return QStringLiteral("The password is invalid.");
    case AuthErrorCode::UserNotFound:
        return QStringLiteral("There is no user record corresponding to this email address.");
    case AuthErrorCode::NoSignedInUser:
        return QStringLiteral("No user is signed in.");
    case AuthErrorCode::NetworkError:
        return QStringLiteral("A network error has occurred.");
    case AuthErrorCode::WeakPassword:
        return QStringLiteral("The password must be 6 characters long or more.");
    case AuthErrorCode::UnsafeEmail:
        return QStringLiteral("The email address could pass for another address.");
    case AuthErrorCode::InternalError:
        return QStringLiteral("An internal error has occurred.");
    }
    return QStringLiteral("An unknown authentication error has occurred.");
}
} // namespace

AppError authError(AuthErrorCode code, const QString &detail)
{
    QString description = describe(code);
    // InternalError with a detail reads "An internal error has occurred. Password hashing failed."
    if (!detail.isEmpty())
        description += QLatin1Char(' ') + detail;
    return AppError(errorDomain::auth, int(code), description);
}

} // namespace quorvel
