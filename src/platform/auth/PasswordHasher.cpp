/*
 * Makes and checks password hashes with libsodium. hash works with the limits kept in
 * currentLimits, which useLimits replaces; verify needs only the stored text, so hashes made under
 * other limits still verify.
 */
#include "PasswordHasher.h"

#include "AuthErrorCode.h"
#include "Sodium.h"

#include <sodium.h>

namespace quorvel {

namespace {

PasswordHasher::Limits &currentLimits()
{
    static PasswordHasher::Limits limits = PasswordHasher::interactiveLimits();
    return limits;
}

} // namespace

QByteArray PasswordHasher::hash(const QString &password)
{
    ensureSodiumInitialized();
    const QByteArray utf8 = password.toUtf8();
    const Limits limits = currentLimits();
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(encoded, utf8.constData(), quint64(utf8.size()), limits.operations, limits.memoryBytes) != 0)
        throw authError(AuthErrorCode::InternalError, QStringLiteral("Password hashing failed."));
    // The encoded text is null-terminated, so only the part of the buffer in use is copied.
    return QByteArray(encoded);
}

bool PasswordHasher::verify(const QByteArray &encodedHash, const QString &password)
{
    ensureSodiumInitialized();
    // crypto_pwhash_STRBYTES counts the terminator, so the longest text hash can return is one
    // byte shorter; anything longer cannot have come from it.
    if (encodedHash.isEmpty() || encodedHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(encodedHash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

PasswordHasher::Limits PasswordHasher::interactiveLimits()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::Limits PasswordHasher::lowestLimits()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void PasswordHasher::useLimits(Limits limits)
{
    currentLimits() = limits;
}

} // namespace quorvel
