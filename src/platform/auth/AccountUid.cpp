/*
 * Draws random account uids and checks whether a string has their shape; both rest on the same
 * length and the same set of 62 characters.
 */
#include "AccountUid.h"

#include "Sodium.h"

#include <sodium.h>

#include <algorithm>

namespace quorvel {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The array's terminating zero is not a character to draw: 63 bytes give 62.
constexpr int alphabetSize = sizeof(alphabet) - 1;

bool isAlphabetCharacter(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'A' && code <= u'Z') || (code >= u'a' && code <= u'z') || (code >= u'0' && code <= u'9');
}
} // namespace

QString AccountUid::generate()
{
    ensureSodiumInitialized();
    QString uid;
    uid.reserve(length);
    for (int i = 0; i < length; ++i)
        uid.append(QLatin1Char(alphabet[randombytes_uniform(alphabetSize)]));
    return uid;
}

bool AccountUid::isWellFormed(const QString &uid)
{
    return uid.size() == length && std::all_of(uid.begin(), uid.end(), isAlphabetCharacter);
}

} // namespace quorvel
