#pragma once

#include <QString>

namespace quorvel {

// Account uids: exactly 28 ASCII letters and digits, drawn from the operating
// system's CSPRNG. Every uid the authentication client issues has this shape,
// so a fixed uid that breaks it (for example one with a hyphen, like the AI
// assistant's) can never belong to an account.
class AccountUid
{
public:
    static constexpr int length = 28;

    static QString generate();
    static bool isWellFormed(const QString &uid);
};

} // namespace quorvel
