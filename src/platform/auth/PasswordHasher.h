#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Password hashing with Argon2id at libsodium's interactive limits. Both
// operations are slow on purpose (tens of milliseconds and tens of MiB):
// call them off the main thread.
class PasswordHasher
{
public:
    // The encoded hash (algorithm, limits, salt and digest in one text).
    // Throws AppError (internal) when the memory for hashing is not available.
    static QByteArray hash(const QString &password);
    static bool verify(const QByteArray &encodedHash, const QString &password);
};

} // namespace quorvel
