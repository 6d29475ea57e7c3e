#pragma once

#include <QString>

namespace quorvel {

// The signed-in account as the authentication client hands it out: its uid
// and the e-mail address it was registered with.
struct AuthUser
{
    QString uid;
    QString email;

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace quorvel
