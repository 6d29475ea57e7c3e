#pragma once

#include <QString>

namespace quorvel {

// The signed-in account as the authentication client hands it out: its uid,
// the e-mail address it was registered with and the name given then (empty
// for accounts registered without one).
struct AuthUser
{
    QString uid;
    QString email;
    QString displayName;

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace quorvel
