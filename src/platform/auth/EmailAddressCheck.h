#pragma once

#include "platform/system/AppError.h"

#include <QString>

namespace quorvel {

// Whether a new account's e-mail address could pass for someone else's, and
// the forms in which two addresses count as the same one or look alike. An
// address with a zero-width space, a direction mark, a Cyrillic "а" among
// Latin letters, a phonetic "ɑ" or an accent on a digit looks exactly like a
// colleague's in every list, so sign-up refuses it; an address that differs
// from an existing one only in case or in a compatibility form (full-width
// letters, ligatures) is that address; one whose confusable skeleton equals
// an existing account's ("rn" for "m") is refused beside it. Decided with
// ICU's character properties, scripts, identifier profile and confusables.
// The server decides alike from tables made of the same functions
// (server/2-characters.sql, written by tools/address-characters).
class EmailAddressCheck
{
public:
    enum class Flaw { none, hiddenCharacter, mixedScripts, unusualCharacter, lookAlike };

    // A control, format, space, private-use, unassigned or default-ignorable
    // character in the address as typed is hidden. In its same-address key:
    // a character that is neither printable ASCII nor recommended for
    // identifiers (Unicode's security mechanisms), or a combining mark on
    // anything but a letter, is unusual; letters of two scripts that are not
    // written together (Latin with Cyrillic or Greek; Latin with Han and
    // Japanese kana or Korean Hangul is fine) are mixed.
    static Flaw flawOf(const QString &email);

    // The address in NFKC, case-folded (ICU's NFKC_Casefold): equal keys are
    // the same address.
    static QString sameAddressKey(const QString &email);
    // The confusable skeleton (UTS #39) of the same-address key: addresses
    // of equal skeletons look alike.
    static QString skeletonOf(const QString &email);

    // What one character is to flawOf: "hidden", "unusual", "mark", or
    // "letter" or "other" followed by the four-letter code of its script
    // when it has one of its own (not Common or Inherited): "letter Latn".
    static QString kindOf(char32_t codePoint);

    // The refusal of an address with `flaw` (not none): the authentication
    // domain's UnsafeEmail, its description the plain sentence the sign-up
    // screen shows.
    static AppError refusal(Flaw flaw);
};

} // namespace quorvel
