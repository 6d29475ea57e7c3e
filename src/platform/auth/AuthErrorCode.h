#pragma once

#include "platform/system/AppError.h"

namespace quorvel {

// The codes of the authentication client's errors (errorDomain::auth): the
// numeric codes e-mail/password account services commonly report, so callers
// map failures by code exactly as they would for such a service.
enum class AuthErrorCode {
    EmailAlreadyInUse = 17007,
    InvalidEmail = 17008,
    WrongPassword = 17009,
    UserNotFound = 17011,
    NoSignedInUser = 17067,
    NetworkError = 17020,
    WeakPassword = 17026,
    // This app's own: a new account's address that could pass for another's
    // (EmailAddressCheck); its description says why.
    UnsafeEmail = 17900,
    InternalError = 17999,
};

// An AppError of the authentication domain with the code's own description.
// `detail`, when given, is appended (internal errors name what failed).
AppError authError(AuthErrorCode code, const QString &detail = {});

} // namespace quorvel
