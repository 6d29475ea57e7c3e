#pragma once

#include "platform/system/AppError.h"

#include <QString>

namespace quorvel {

// Whether a new account's e-mail address could pass for someone else's, and
// the form in which two addresses count as the same one. An address with a
// zero-width space, a direction mark or a Cyrillic "а" among Latin letters
// looks exactly like a colleague's in every list, so sign-up refuses it; an
// address that differs from an existing one only in case or in a
// compatibility form (full-width letters, ligatures) is that address.
// Decided with ICU's character properties and scripts.
class EmailAddressCheck
{
public:
    enum class Flaw { none, hiddenCharacter, mixedScripts };

    // A control, format, space, private-use, unassigned or default-ignorable
    // character is hidden; letters of two scripts that are not written
    // together (Latin with Cyrillic or Greek; Latin with Han and Japanese
    // kana or Korean Hangul is fine) are mixed.
    static Flaw flawOf(const QString &email);

    // The address in NFKC, case-folded (ICU's NFKC_Casefold): equal keys are
    // the same address.
    static QString sameAddressKey(const QString &email);

    // The refusal of an address with `flaw` (not none): the authentication
    // domain's UnsafeEmail, its description the plain sentence the sign-up
    // screen shows.
    static AppError refusal(Flaw flaw);
};

} // namespace quorvel
