#pragma once

#include "platform/system/AppError.h"

#include <QString>

#include <optional>

namespace quorvel {

// Why a sign-in or an account creation failed, as the sign-in screen shows
// it. Built from the authentication client's error by code, with one table
// per operation: a code that does not belong to the operation, any other
// code and any error of another domain become `unknown`, which carries the
// original error. A network error whose description says more than the
// code's own (which server cannot be reached) shows that too; an address
// refused as one that could pass for another shows its reason.
class AuthError
{
public:
    enum class Kind {
        unknown,
        invalidEmail,
        // An address that could pass for another's: the text says why.
        unsafeEmail,
        weakPassword,
        emailAlreadyInUse,
        wrongPassword,
        userNotFound,
        networkError,
    };
    enum class Operation { signIn, createAccount };

    explicit AuthError(Kind kind);
    static AuthError unknown(AppError underlying);
    static AuthError fromFailure(const AppError &error, Operation operation);

    Kind kind() const { return m_kind; }
    const std::optional<AppError> &underlying() const { return m_underlying; }

    // The user-facing text, localized.
    QString errorDescription() const;

private:
    Kind m_kind;
    std::optional<AppError> m_underlying;
    QString m_detail;
};

} // namespace quorvel
